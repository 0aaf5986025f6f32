#pragma once
// The whole string, date, time, tokenizer, list and exception kit.
#include "host/rwkit/rwxmsg.h"
#include "host/rwkit/cstring.h"
#include "host/rwkit/date.h"
#include "host/rwkit/rwtime.h"
#include "host/rwkit/ctoken.h"
#include "host/rwkit/idlist.h"
#include "host/rwkit/tvdlist.h"
