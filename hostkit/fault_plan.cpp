/*
 * Builds a list of faults through chained adders and puts such a list into words. An adder appends
 * at most one Fault, so the order of the calls is the order in which the faults act, and repeating
 * an adder adds a second fault instead of replacing the first.
 */
#include "fault_plan.h"

namespace hostkit {

const char *NameOf(HostCallKind kind) {
    switch (kind) {
        case HostCallKind::Read: return "Read";
        case HostCallKind::Seek: return "Seek";
        case HostCallKind::Tell: return "Tell";
        case HostCallKind::GetInfo: return "GetInfo";
    }
    return "?";
}

FaultPlan &FaultPlan::FailNth(HostCallKind call, uint64_t nth, int32_t status) {
    // Stored as a fault, 0 would mean every call, the opposite of none.
    if (nth != 0) faults.push_back({call, Fault::Effect::Fail, nth, -1, status});
    return *this;
}

FaultPlan &FaultPlan::FailEvery(HostCallKind call, int32_t status) {
    faults.push_back({call, Fault::Effect::Fail, 0, -1, status});
    return *this;
}

FaultPlan &FaultPlan::FailReadsFrom(int64_t offset, int32_t status) {
    // A stored -1 would drop the offset limit and fail every Read.
    if (offset >= 0) faults.push_back({HostCallKind::Read, Fault::Effect::Fail, 0, offset, status});
    return *this;
}

FaultPlan &FaultPlan::ShortReads(uint32_t most) {
    if (most != 0) faults.push_back({HostCallKind::Read, Fault::Effect::ShortReads, 0, -1, most});
    return *this;
}

FaultPlan &FaultPlan::MoveBefore(HostCallKind call, int64_t offset) {
    if (offset >= 0) faults.push_back({call, Fault::Effect::MoveBefore, 0, -1, offset});
    return *this;
}

namespace {

// FailNth(Read, 3) gives "Read 3 fails", since the default status -1 is left out;
// FailReadsFrom(4096, 0) gives "every Read from 4096 fails with 0".
std::string Describe(const Fault &fault) {
    const std::string calls = fault.nth != 0 ? std::string(NameOf(fault.call)) + " " + std::to_string(fault.nth)
                                             : std::string("every ") + NameOf(fault.call);
    const std::string from = fault.readsFrom >= 0 ? " from " + std::to_string(fault.readsFrom) : "";
    switch (fault.effect) {
        case Fault::Effect::Fail:
            return calls + from + " fails" + (fault.value != -1 ? " with " + std::to_string(fault.value) : "");
        case Fault::Effect::ShortReads:
            return calls + from + " gives at most " + std::to_string(fault.value) + " bytes";
        case Fault::Effect::MoveBefore:
            return "file moved to " + std::to_string(fault.value) + " before " + calls + from;
    }
    return "?";
}

}  // namespace

std::string FaultPlan::Describe() const {
    if (faults.empty()) return "no faults";
    std::string text;
    // Qualified, because the member function hides the free one of the same name.
    for (const Fault &fault : faults) text += (text.empty() ? "" : ", ") + hostkit::Describe(fault);
    return text;
}

}  // namespace hostkit
