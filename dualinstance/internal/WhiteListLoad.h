// Filling the clone profile table from a stream: the one place that fills
// WHITELIST and WHITELIST_LEN (it lives with WhiteList, which also allocates
// and frees the table). WhiteList::initWhiteList() runs it on
// "/system/etc/nimbara_clone"; tools and fuzzers feed it any stream.
//
// Not exported.
#pragma once

#include <stdio.h>

#include "dualinstance/internal/CloneProfileReader.h"

constexpr const char* kCloneProfilePath = "/system/etc/nimbara_clone";
constexpr int kWhiteListSlots = 1024;

// Frees a loaded table, then stores every item the reader reports, in
// order, until the stream ends; the table is loaded afterwards, possibly
// with 0 items. An item past the last slot is dropped (reported as
// kTableFull); the first 16 dropped lines are warned about one by one, the
// rest counted in one warning at the end. observer, when set, hears of
// every read with the table's outcome.
void loadWhiteList(FILE* stream, const CloneProfileReader::Observer& observer = {});
