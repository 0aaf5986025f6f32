#pragma once
// The program's exception family. An exception carries nothing but its message text, which
// the handlers show to the user; the derived classes exist only so that a handler can single
// out one kind. Throw by value, catch by reference, read `message`.

class BaseError {
public:
    // Owns a private heap copy of the text, so the text may be a temporary.
    explicit BaseError(const char* text);
    // copy true: owns a heap copy; copy false: borrows the pointer (never freed), so the
    // text must outlive the exception and all its copies.
    BaseError(char* text, bool copy);
    // An owning original gives an owning copy of its own; a borrowing one shares the pointer.
    BaseError(const BaseError& other);
    BaseError& operator=(const BaseError&) = delete;
    virtual ~BaseError();

    // Allocates strlen(text) + 1 characters, copies the text and stores the copy in
    // `message`; does not free an earlier message.
    void copyMessage(const char* text);
    // Throws a copy of this object as a plain BaseError (a derived object loses its kind).
    [[noreturn]] void raise();

    char* message;
    bool ownsCopy;
};

// Misuse of tables, fields and forms.
class Error : public BaseError {
public:
    explicit Error(const char* text);
    Error(const Error& other) = default;
    ~Error() override;
};

// A failed system call: the run-time library's text for errno at the moment of construction,
// so build it directly after the failing call.
class SystemError : public BaseError {
public:
    SystemError();
    SystemError(const SystemError& other) = default;
    ~SystemError() override;
};

// A directory entry read from a search buffer that holds none.
class FileBufferError : public BaseError {
public:
    explicit FileBufferError(const char* text);
    FileBufferError(const FileBufferError& other) = default;
    ~FileBufferError() override;
};
