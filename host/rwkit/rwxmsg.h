#pragma once
// The kit's exception family. Every error the string, date, list and stream classes raise is
// an RWxmsg (or derived); it carries nothing but its message text.
#include <string>

class RWxmsg {
public:
    explicit RWxmsg(const char* message);
    explicit RWxmsg(const std::string& message);
    RWxmsg(const RWxmsg&) = default;
    RWxmsg& operator=(const RWxmsg&) = default;
    virtual ~RWxmsg();

    // The message text; valid as long as the exception object lives.
    virtual const char* why() const;
    // Throws a copy of this object as an RWxmsg.
    [[noreturn]] void raise() const;

private:
    std::string text;
};

// Errors of the caller's making (bad index, bad substring).
class RWInternalErr : public RWxmsg {
public:
    using RWxmsg::RWxmsg;
};

// Errors of the outside world (streams, files).
class RWExternalErr : public RWxmsg {
public:
    using RWxmsg::RWxmsg;
};

// An index or a substring that lies outside a string or a collection.
class RWBoundsErr : public RWInternalErr {
public:
    using RWInternalErr::RWInternalErr;
};
