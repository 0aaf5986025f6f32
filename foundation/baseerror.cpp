#include "foundation/baseerror.h"

#include <cerrno>
#include <cstring>

BaseError::BaseError(const char* text) : message(nullptr), ownsCopy(true) { copyMessage(text); }

BaseError::BaseError(char* text, bool copy) : message(nullptr), ownsCopy(copy) {
    if (copy) copyMessage(text);
    else message = text;
}

BaseError::BaseError(const BaseError& other) : message(nullptr), ownsCopy(other.ownsCopy) {
    if (other.ownsCopy) copyMessage(other.message);
    else message = other.message;
}

BaseError::~BaseError() {
    if (ownsCopy) delete[] message;
}

void BaseError::copyMessage(const char* text) {
    // A null text is stored as the empty text so that every handler can read `message`.
    if (!text) text = "";
    size_t n = std::strlen(text) + 1;
    message = new char[n];
    std::memcpy(message, text, n);
}

void BaseError::raise() { throw BaseError(*this); }

Error::Error(const char* text) : BaseError(text) {}
Error::~Error() = default;

// strerror is read at once, before anything else can change errno.
SystemError::SystemError() : BaseError(std::strerror(errno)) {}
SystemError::~SystemError() = default;

FileBufferError::FileBufferError(const char* text) : BaseError(text) {}
FileBufferError::~FileBufferError() = default;
