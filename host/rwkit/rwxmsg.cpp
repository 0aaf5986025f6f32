/*
 * Keeps each error's message as its own string, with a null pointer taken as empty text.
 */
#include "host/rwkit/rwxmsg.h"

RWxmsg::RWxmsg(const char* message) : text(message ? message : "") {}
RWxmsg::RWxmsg(const std::string& message) : text(message) {}
RWxmsg::~RWxmsg() = default;

const char* RWxmsg::why() const { return text.c_str(); }

void RWxmsg::raise() const { throw RWxmsg(*this); }
