// The reader's bulk reads (ReadBytes, SkipBytes, TakeInBlock) against the
// same reads made one ReadByte at a time, by two readers over identical host
// files (fuzz/reader_twin.h): after every read the bytes, the positions and
// the host file calls must match. The filter takes its fields with the bulk
// reads, so this is what keeps its host calls those of byte-wise reading.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader_twin.h"

namespace {

using fuzz::ReaderTwin;
using fuzz::TwinSetup;
using hostkit::Fault;
using hostkit::FaultPlan;
using hostkit::HostCallKind;

// Plays lists of reads, seeks and host file moves on a pair of readers and fails at the first step
// where the two disagree. Step holds one operation, RunSteps carries it out on the twin, and an
// empty string means agreement all the way to the release. One test runs fixed lists, aimed at the
// ends of the block and of the data, under every setup it builds. The other draws the file, the
// setup and the steps from one seeded Generator, so the order of the draws decides what each case
// holds.
enum class Op { Byte, Read, Skip, Take, Seek, Move };

// A read's count, or the target of a seek or a move. With `fromBlockEnd` a
// read's count is the bytes left in the block plus `n`.
struct Step {
    Op op;
    int64_t n = 0;
    bool fromBlockEnd = false;
};

// The count is worked out when the step runs, not here: with 2047 bytes left, a delta of 0 reads
// 2047, -1 leaves one byte in the block and 1 needs a refill for the last byte.
Step ToBlockEnd(Op op, int64_t delta) { return {op, delta, true}; }

std::string Describe(const Step &step) {
    // Indexed by the value of Op, so the names must stay in the order of the enum.
    static const char *const kNames[] = {"ReadByte", "ReadBytes", "SkipBytes", "TakeInBlock", "Seek", "Move"};
    std::string text = kNames[static_cast<int>(step.op)];
    if (step.op == Op::Byte) return text;
    return text + (step.fromBlockEnd ? " block end + " : " ") + std::to_string(step.n);
}

std::string Describe(const TwinSetup &s) {
    const std::string buffer = s.blockBytes != 0 ? std::to_string(s.blockBytes) + " bytes"
                               : s.bufferKb < 0  ? std::string("unset")
                                                 : std::to_string(s.bufferKb) + " KiB";
    return "buffer " + buffer + (s.use64 ? ", Seek64/Tell64" : "") + ", " + s.faults.Describe();
}

// The most bytes a host read gives under the plan; 0: as many as asked.
uint32_t ReadLimit(const FaultPlan &plan) {
    uint32_t limit = 0;
    for (const Fault &fault : plan.faults) {
        if (fault.effect == Fault::Effect::ShortReads) limit = static_cast<uint32_t>(fault.value);
    }
    return limit;
}

// Empty when every step agrees, else the step and the difference.
std::string RunSteps(const std::vector<uint8_t> &bytes, const TwinSetup &setup, const std::vector<Step> &steps) {
    ReaderTwin twin(bytes, setup);
    if (!twin.Ready()) return "CreateReader gave null";
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        // LeftInBlock changes with the steps before, so the count can only be known now. It can be
        // negative: -1 from the block's end with nothing left gives -1.
        const auto count = static_cast<int32_t>(step.fromBlockEnd ? twin.LeftInBlock() + step.n : step.n);
        std::string difference;
        switch (step.op) {
            case Op::Byte: difference = twin.ReadByteOnce(); break;
            case Op::Read: difference = twin.ReadBytes(count); break;
            case Op::Skip: difference = twin.SkipBytes(count); break;
            // TakeInBlock gets no negative count; below 0 it is asked for 0 bytes.
            case Op::Take: difference = twin.TakeInBlock(count < 0 ? 0 : count); break;
            case Op::Seek: difference = twin.Seek(static_cast<uint32_t>(step.n)); break;
            // A move gives no difference of its own; what it does shows at the next refill.
            case Op::Move: twin.MoveFiles(step.n); break;
        }
        // The first difference ends the run, since the steps after it would start from readers
        // that no longer agree.
        if (!difference.empty()) return "step " + std::to_string(i) + " (" + Describe(step) + "): " + difference;
    }
    return twin.Release();
}

std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    // 7 is odd, so any 256 bytes in a row are all different (3, 10, 17 and so on) and a read that
    // is off by less than 256 bytes shows in its values.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

TwinSetup Block(uint32_t bytes) {
    TwinSetup s;
    // A blockBytes of 0 means no size given, so an empty buffer has to be asked for through the
    // option.
    if (bytes == 0) s.bufferKb = 0;
    else if (bytes != 2048) s.blockBytes = bytes;  // 2048: the default, option unset
    return s;
}

TEST(ReaderBulk, ReadsAtTheBlockEndAndTheEndOfTheData) {
    constexpr int64_t kLength = 5000;
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    // With the default block, the first list reads byte 0, then 2047 bytes up to 2048. The next
    // byte brings in 2048 to 4095, 2046 bytes leave one, and a read of 2 takes 4095 and 4096 from
    // two blocks. The last block has 904 bytes, so at 4097 the block end plus 1 is 904 bytes, one
    // more than the data still holds. Other setups put the block ends elsewhere, and counts taken
    // from the block end follow them.
    const Case cases[] = {
        {"ending at the block's end, one short of it and one past it",
         {{Op::Byte}, ToBlockEnd(Op::Read, 0), {Op::Byte}, ToBlockEnd(Op::Read, -1), {Op::Read, 2},
          ToBlockEnd(Op::Read, 1), {Op::Byte}}},
        {"skips at the block's end",
         {{Op::Byte}, ToBlockEnd(Op::Skip, 0), {Op::Byte}, ToBlockEnd(Op::Skip, -1), {Op::Skip, 2},
          ToBlockEnd(Op::Skip, 1), {Op::Byte}}},
        {"takes at the block's end",
         {{Op::Byte}, ToBlockEnd(Op::Take, 0), {Op::Take, 0}, {Op::Take, 1}, ToBlockEnd(Op::Take, -1),
          {Op::Take, 2}, ToBlockEnd(Op::Take, 1), {Op::Byte}}},
        {"across the block's end from the first byte", {{Op::Read, 2050}, {Op::Skip, 2050}, {Op::Take, 2050}}},
        {"over many blocks", {{Op::Seek, 100}, {Op::Read, 4500}, {Op::Seek, 3}, {Op::Skip, 4990}, {Op::Byte}}},
        {"across the end of the data",
         {{Op::Seek, kLength - 10}, {Op::Read, 20}, {Op::Read, 3}, {Op::Seek, kLength - 5}, {Op::Skip, 9},
          {Op::Byte}, {Op::Seek, kLength - 3}, {Op::Take, 5}, {Op::Take, 1}, {Op::Take, 0}}},
        {"ending at the end of the data",
         {{Op::Seek, kLength - 8}, {Op::Read, 8}, {Op::Read, 1}, {Op::Seek, kLength - 8}, {Op::Take, 8},
          {Op::Take, 1}, {Op::Seek, kLength - 8}, {Op::Skip, 8}, {Op::Byte}}},
        {"after the end of the data",
         {{Op::Seek, kLength}, {Op::Read, 4}, {Op::Skip, 4}, {Op::Take, 4}, {Op::Take, 0}, {Op::Seek, kLength - 1},
          {Op::Read, 1}, {Op::Seek, 20}, {Op::Read, 30}}},
        {"counts of 0 and below, in and out of the block",
         {{Op::Read, 0}, {Op::Skip, 0}, {Op::Take, 0}, {Op::Byte}, {Op::Read, 0}, {Op::Read, -1}, {Op::Skip, -3},
          {Op::Take, 0}, {Op::Seek, kLength + 2}, {Op::Read, -2}, {Op::Skip, 0}, {Op::Take, 0}, {Op::Byte}}},
        {"the file moved by another party before a refill",
         {{Op::Byte}, {Op::Move, 77}, {Op::Read, 3000}, {Op::Move, 0}, ToBlockEnd(Op::Skip, 1), {Op::Move, 9},
          ToBlockEnd(Op::Take, 1)}},
    };

    std::vector<TwinSetup> setups;
    for (uint32_t block : {0u, 1u, 2u, 1024u, 2048u}) setups.push_back(Block(block));
    for (uint32_t maxRead : {1u, 5u, 1000u}) {
        TwinSetup s;
        s.faults.ShortReads(maxRead);
        setups.push_back(s);
    }
    for (uint64_t n : {1u, 2u, 3u}) {
        TwinSetup read, seek, tell;
        // Each setup fails one kind of call once, on its first, second or third use, so a wrong
        // recovery points at one call.
        read.faults.FailNth(HostCallKind::Read, n);
        seek.faults.FailNth(HostCallKind::Seek, n);
        tell.faults.FailNth(HostCallKind::Tell, n);
        read.blockBytes = seek.blockBytes = 1024;
        tell.use64 = true;
        setups.insert(setups.end(), {read, seek, tell});
    }
    TwinSetup failingFrom;
    failingFrom.faults.FailReadsFrom(kLength - 6).ShortReads(3);
    setups.push_back(failingFrom);

    const std::vector<uint8_t> bytes = Counting(kLength);
    for (const Case &c : cases) {
        for (const TwinSetup &setup : setups) {
            EXPECT_EQ(RunSteps(bytes, setup, c.steps), "") << c.name << "; " << Describe(setup);
        }
    }
}

// Random files, hosts and reads from a fixed seed.
class Generator {
public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    int64_t Between(int64_t low, int64_t high) {  // inclusive
        // low must not be above high. Between(-3, 3) has 7 values: a remainder of 0 gives -3 and
        // one of 6 gives 3.
        return low + static_cast<int64_t>(random_() % static_cast<uint64_t>(high - low + 1));
    }
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    template <typename T, size_t N>
    T Pick(const T (&items)[N]) {
        return items[Between(0, N - 1)];
    }

    std::vector<uint8_t> File() {
        static const int64_t kLengths[] = {0, 1, 7, 1023, 1024, 1025, 2047, 2048, 2049, 5000, -1, -1, -1, -1, -1};
        int64_t length = Pick(kLengths);
        if (length < 0) length = Between(0, 6000);
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(random_());
        return bytes;
    }

    TwinSetup Setup(size_t length) {
        static const uint32_t kBlocks[] = {0, 1, 2, 3, 1024, 2048, 2048, 3072};
        static const uint32_t kReads[] = {0, 0, 0, 1, 5, 1000};
        TwinSetup s = Block(Pick(kBlocks));
        s.faults.ShortReads(Pick(kReads));
        s.use64 = Chance(30);
        switch (Between(0, 9)) {
            case 0: s.faults.FailNth(HostCallKind::Read, static_cast<uint64_t>(Between(1, 10))); break;
            case 1: s.faults.FailNth(HostCallKind::Seek, static_cast<uint64_t>(Between(1, 6))); break;
            case 2: s.faults.FailNth(HostCallKind::Tell, static_cast<uint64_t>(Between(1, 10))); break;
            case 3: s.faults.FailReadsFrom(Between(0, static_cast<int64_t>(length) + 2)); break;
            default: break;
        }
        return s;
    }

    // Steps whose reads stay short where every refill gives a byte or few,
    // so that the host call logs stay small.
    std::vector<Step> Steps(size_t length, const TwinSetup &setup, int count) {
        // A block of 1 to 7 bytes or a read limit of 1 or 5 counts as small. An empty buffer does
        // not: its blockBytes stays 0, and its reads end at once.
        const bool smallBlocks = (setup.blockBytes != 0 && setup.blockBytes < 8) ||
                                 (ReadLimit(setup.faults) != 0 && ReadLimit(setup.faults) < 8);
        const int64_t block = setup.blockBytes != 0 ? setup.blockBytes : 2048;
        const auto end = static_cast<int64_t>(length);
        int64_t near = 0;  // roughly where the reader stands
        std::vector<Step> steps;
        for (int i = 0; i < count; ++i) {
            const int64_t kind = Between(0, 19);
            if (kind < 2) {
                steps.push_back({Op::Byte});
                near += 1;
            } else if (kind < 13) {
                static const Op kReads[] = {Op::Read, Op::Read, Op::Skip, Op::Take, Op::Take};
                const Op op = Pick(kReads);
                if (Chance(20)) {
                    steps.push_back(ToBlockEnd(op, Between(-3, 3)));
                    // near stays as it was, since the count is not known yet; it is only a guess
                    // to aim seeks by.
                    continue;
                }
                int64_t n = Between(0, 40);
                if (Chance(20)) n = Between(0, 300);
                // Later draws replace earlier ones. Chance comes before the smallBlocks test, so
                // this percentage is drawn for every setup.
                if (Chance(8) && !smallBlocks) n = Between(0, 5000);
                if (op != Op::Take && Chance(3)) n = Between(-3, -1);
                steps.push_back({op, n});
                near += n > 0 ? n : 0;
            } else if (kind < 19) {
                int64_t target = Between(near - 40, near + 40);  // a step around the cursor
                switch (Between(0, 3)) {
                    case 0: target = Between(end - 20, end + 5); break;  // the end of the data
                    // Up to 3 bytes around a block start. For 5000 bytes and blocks of 2048 the
                    // starts are 0, 2048, 4096 and 6144, the last beyond the data.
                    case 1: target = block * Between(0, end / block + 1) + Between(-3, 3); break;
                    case 2: target = Between(0, end + 100); break;
                    default: break;
                }
                // A seek takes an unsigned 32-bit offset, where -3 would become 4294967293.
                if (target < 0) target = 0;
                steps.push_back({Op::Seek, target});
                near = target;
            } else {
                steps.push_back({Op::Move, Between(0, end)});
            }
        }
        return steps;
    }

private:
    std::mt19937_64 random_;
};

TEST(ReaderBulk, SeededRandomReadsUnderRandomHosts) {
    constexpr uint64_t kSeed = 0xB0C4DBF;
    constexpr int kCases = 400;
    // One generator serves all the cases, so a draw added or removed anywhere changes the cases
    // after it.
    Generator gen(kSeed);
    for (int i = 0; i < kCases; ++i) {
        const std::vector<uint8_t> bytes = gen.File();
        const TwinSetup setup = gen.Setup(bytes.size());
        const std::vector<Step> steps = gen.Steps(bytes.size(), setup, 60);
        EXPECT_EQ(RunSteps(bytes, setup, steps), "")
            << "case " << i << ": " << bytes.size() << " bytes; " << Describe(setup);
    }
}

}  // namespace
