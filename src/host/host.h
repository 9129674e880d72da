// What the host provides: its file object's operations, its output routines
// with their argument lists, and the option query of its utility library.
//
// The declarations themselves are the public header's, so that the library
// and its hosts cannot drift apart; this header ties each routine id to the
// type through which its slot is called.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include "brindle.h"

namespace host {

template <int Id>
struct Routine;  // only the ten ids the filter calls have a type

template <> struct Routine<SoIdCharOut> { using Fn = SoCharOutFn; };
template <> struct Routine<SoIdSpecialOut> { using Fn = SoSpecialOutFn; };
template <> struct Routine<SoIdBreakOut> { using Fn = SoBreakOutFn; };
template <> struct Routine<SoIdFieldTextOut> { using Fn = SoFieldTextOutFn; };
template <> struct Routine<SoIdBeginFieldDefs> { using Fn = SoBeginFieldDefsFn; };
template <> struct Routine<SoIdFieldDefOut> { using Fn = SoFieldDefOutFn; };
template <> struct Routine<SoIdEndFieldDefs> { using Fn = SoEndFieldDefsFn; };
template <> struct Routine<SoIdSectionKind> { using Fn = SoSectionKindFn; };
template <> struct Routine<SoIdSectionCharSet> { using Fn = SoSectionCharSetFn; };
template <> struct Routine<SoIdBeginTextField> { using Fn = SoBeginTextFieldFn; };

// Special code that closes a run of character codes.
constexpr int16_t kSpecialEndOfText = 13;

}  // namespace host
