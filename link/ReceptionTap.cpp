/*
 * Holds one current tap; a scope object replaces it and puts the previous one back when destroyed,
 * so scopes can nest.
 */
#include "link/ReceptionTap.h"

namespace {
TReceptionTap* CurrentTap = nullptr;
}  // namespace

TReceptionTap* ReceptionTap() { return CurrentTap; }

TReceptionTapScope::TReceptionTapScope(TReceptionTap& tap) : FBefore(CurrentTap) { CurrentTap = &tap; }

TReceptionTapScope::~TReceptionTapScope() { CurrentTap = FBefore; }
