/*
 * Exercises exception classes that hold a message pointer and a flag telling whether the object
 * owns that text. Each test builds an error, then copies or throws it, and several compare
 * pointers as well as text, since equal text alone cannot tell a private copy from a shared one.
 * The flag decides what a copy does: an owner duplicates its text, a borrower passes on the
 * caller's pointer.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <typeinfo>

#include "foundation/baseerror.h"

TEST(BaseErrorTest, KeepsItsTextAfterTheTemporaryIsGone) {
    std::string* temporary = new std::string("TABLE.DBF cannot be opened.");
    BaseError e(temporary->c_str());
    // Freeing the source before the comparison exposes an error that merely kept the caller's
    // pointer.
    delete temporary;
    EXPECT_STREQ(e.message, "TABLE.DBF cannot be opened.");
    EXPECT_TRUE(e.ownsCopy);
}

TEST(BaseErrorTest, CopyOfAnOwnerOwnsASecondCopy) {
    auto* original = new Error("field: Invalid Field.");
    auto* copy = new Error(*original);
    EXPECT_TRUE(copy->ownsCopy);
    EXPECT_NE(copy->message, original->message);
    EXPECT_STREQ(copy->message, "field: Invalid Field.");
    delete original;  // the copy's text must survive (ASan checks both frees)
    EXPECT_STREQ(copy->message, "field: Invalid Field.");
    delete copy;
}

TEST(BaseErrorTest, BorrowedTextIsSharedAndNeverFreed) {
    char text[] = "borrowed";
    {
        // With false the caller's array has to outlive the error and its copies. Both end with
        // this block, before the array is read again.
        BaseError e(text, false);
        BaseError copy(e);
        EXPECT_FALSE(copy.ownsCopy);
        EXPECT_EQ(e.message, text);
        EXPECT_EQ(copy.message, text);
    }
    EXPECT_STREQ(text, "borrowed");
    BaseError owned(text, true);
    EXPECT_TRUE(owned.ownsCopy);
    EXPECT_NE(owned.message, text);
    EXPECT_STREQ(owned.message, "borrowed");
}

TEST(BaseErrorTest, SystemErrorTakesErrnoTextAtConstruction) {
    for (int code : {0, ENOENT, EACCES}) {
        // Kept in a string because strerror may reuse its buffer on a later call.
        std::string expected = std::strerror(code);
        errno = code;
        SystemError e;
        errno = EBADF;  // later changes do not matter
        EXPECT_STREQ(e.message, expected.c_str()) << code;
        SystemError copy(e);
        EXPECT_STREQ(copy.message, expected.c_str());
    }
}

TEST(BaseErrorTest, EveryKindIsCaughtAsBaseErrorWithItsText) {
    auto expectCaught = [](auto thrower, const char* text) {
        try {
            thrower();
            ADD_FAILURE() << "nothing thrown";
        } catch (BaseError& e) {
            EXPECT_STREQ(e.message, text);
        }
    };
    expectCaught([] { throw BaseError("KWArray: range error"); }, "KWArray: range error");
    expectCaught([] { throw Error("Attempt to access invalid database."); }, "Attempt to access invalid database.");
    expectCaught([] { throw FileBufferError("Attempt to read name from invalid file buffer."); },
                 "Attempt to read name from invalid file buffer.");
    errno = ENOENT;
    std::string noFile = std::strerror(ENOENT);
    // errno is set inside the lambda, right before the throw, because the constructor reads it.
    expectCaught([] { errno = ENOENT; throw SystemError(); }, noFile.c_str());
    try {
        errno = EACCES;
        throw SystemError();
    } catch (SystemError& e) {
        EXPECT_STREQ(e.message, std::strerror(EACCES));
    }
}

TEST(BaseErrorTest, RaiseThrowsThePlainBaseErrorPart) {
    Error e("closed table");
    try {
        // The Error handler has to stand first: BaseError& also matches an Error, so the other
        // order could not show whether the derived kind survived.
        e.raise();
    } catch (Error&) {
        ADD_FAILURE() << "raise kept the derived kind";
    } catch (BaseError& b) {
        EXPECT_EQ(typeid(b), typeid(BaseError));
        EXPECT_STREQ(b.message, "closed table");
        EXPECT_NE(b.message, e.message);
    }
}
