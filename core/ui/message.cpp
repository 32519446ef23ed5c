/*
 * Gives TMessage its class id from a private function's address.
 */
#include "core/ui/message.h"

namespace {
TClassId MessageClassIdAnchor() { return TMessage::GetClassId(); }
}  // namespace

TClassId TMessage::GetClassId() { return reinterpret_cast<TClassId>(&MessageClassIdAnchor); }
