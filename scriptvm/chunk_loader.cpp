#include "scriptvm/chunk_loader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/input_file.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "scriptvm/lua_api.h"

namespace bm {
namespace {

// Header of a precompiled Lua 5.1 chunk: the signature "\x1bLua", version,
// format, endianness (1 = little), then the sizes of int, size_t, Instruction
// and lua_Number, and whether numbers are integral.
constexpr size_t kHeaderSize = 12;
constexpr uint8_t kSignature[4] = {0x1B, 'L', 'u', 'a'};
constexpr uint8_t kVersion = 0x51;
constexpr uint8_t kLegacySizeT = 4;
constexpr uint8_t kNativeSizeT = sizeof(size_t);

// The undumper refuses deeper nesting itself; the walk below stops there too,
// which also bounds its own recursion.
constexpr int kMaxFunctionDepth = LUAI_MAXCCALLS;

constexpr uint8_t kTypeNil = LUA_TNIL;
constexpr uint8_t kTypeBoolean = LUA_TBOOLEAN;
constexpr uint8_t kTypeNumber = LUA_TNUMBER;
constexpr uint8_t kTypeString = LUA_TSTRING;

// ---- The byte code of one function ----------------------------------------
//
// Lua 5.1's own check of loaded code leaves gaps: it never looks at the last
// instruction, and it lets code reach a numeric loop's FORLOOP without its
// FORPREP (which alone makes the loop's values numbers) or change those
// values inside the loop. The check below looks at every instruction.
//
// An instruction is 32 bits: opcode (6), A (8), C (9), B (9); or Bx (18) in
// place of C and B, and sBx = Bx - 131071. B and C name a constant when
// their bit 8 is set.

enum Op : uint8_t {
    kMove,
    kLoadK,
    kLoadBool,
    kLoadNil,
    kGetUpval,
    kGetGlobal,
    kGetTable,
    kSetGlobal,
    kSetUpval,
    kSetTable,
    kNewTable,
    kSelf,
    kAdd,
    kSub,
    kMul,
    kDiv,
    kMod,
    kPow,
    kUnm,
    kNot,
    kLen,
    kConcat,
    kJmp,
    kEq,
    kLt,
    kLe,
    kTest,
    kTestSet,
    kCall,
    kTailCall,
    kReturn,
    kForLoop,
    kForPrep,
    kTForLoop,
    kSetList,
    kClose,
    kClosure,
    kVarArg,
    kOpCount
};

constexpr const char* kOpNames[kOpCount] = {
    "MOVE",     "LOADK",    "LOADBOOL", "LOADNIL", "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL",
    "SETUPVAL", "SETTABLE", "NEWTABLE", "SELF",    "ADD",      "SUB",       "MUL",      "DIV",
    "MOD",      "POW",      "UNM",      "NOT",     "LEN",      "CONCAT",    "JMP",      "EQ",
    "LT",       "LE",       "TEST",     "TESTSET", "CALL",     "TAILCALL",  "RETURN",   "FORLOOP",
    "FORPREP",  "TFORLOOP", "SETLIST",  "CLOSE",   "CLOSURE",  "VARARG"};

// How an operand is used: not at all (must be 0), a plain number, a
// register, or a register or constant.
enum class Arg : uint8_t { N, U, R, K };
enum class Form : uint8_t { ABC, ABx, AsBx };
struct OpMode {
    bool test;  // the next instruction is a JMP that it may skip
    Arg b;
    Arg c;
    Form form;
};
constexpr OpMode kOpModes[kOpCount] = {
    {false, Arg::R, Arg::N, Form::ABC},  {false, Arg::K, Arg::N, Form::ABx},   // MOVE LOADK
    {false, Arg::U, Arg::U, Form::ABC},  {false, Arg::R, Arg::N, Form::ABC},   // LOADBOOL LOADNIL
    {false, Arg::U, Arg::N, Form::ABC},  {false, Arg::K, Arg::N, Form::ABx},   // GETUPVAL GETGLOBAL
    {false, Arg::R, Arg::K, Form::ABC},  {false, Arg::K, Arg::N, Form::ABx},   // GETTABLE SETGLOBAL
    {false, Arg::U, Arg::N, Form::ABC},  {false, Arg::K, Arg::K, Form::ABC},   // SETUPVAL SETTABLE
    {false, Arg::U, Arg::U, Form::ABC},  {false, Arg::R, Arg::K, Form::ABC},   // NEWTABLE SELF
    {false, Arg::K, Arg::K, Form::ABC},  {false, Arg::K, Arg::K, Form::ABC},   // ADD SUB
    {false, Arg::K, Arg::K, Form::ABC},  {false, Arg::K, Arg::K, Form::ABC},   // MUL DIV
    {false, Arg::K, Arg::K, Form::ABC},  {false, Arg::K, Arg::K, Form::ABC},   // MOD POW
    {false, Arg::R, Arg::N, Form::ABC},  {false, Arg::R, Arg::N, Form::ABC},   // UNM NOT
    {false, Arg::R, Arg::N, Form::ABC},  {false, Arg::R, Arg::R, Form::ABC},   // LEN CONCAT
    {false, Arg::R, Arg::N, Form::AsBx}, {true, Arg::K, Arg::K, Form::ABC},    // JMP EQ
    {true, Arg::K, Arg::K, Form::ABC},   {true, Arg::K, Arg::K, Form::ABC},    // LT LE
    {true, Arg::R, Arg::U, Form::ABC},   {true, Arg::R, Arg::U, Form::ABC},    // TEST TESTSET
    {false, Arg::U, Arg::U, Form::ABC},  {false, Arg::U, Arg::U, Form::ABC},   // CALL TAILCALL
    {false, Arg::U, Arg::N, Form::ABC},  {false, Arg::R, Arg::N, Form::AsBx},  // RETURN FORLOOP
    {false, Arg::R, Arg::N, Form::AsBx}, {true, Arg::N, Arg::U, Form::ABC},    // FORPREP TFORLOOP
    {false, Arg::U, Arg::U, Form::ABC},  {false, Arg::N, Arg::N, Form::ABC},   // SETLIST CLOSE
    {false, Arg::U, Arg::N, Form::ABx},  {false, Arg::U, Arg::N, Form::ABC},   // CLOSURE VARARG
};

constexpr int kMaxStack = 250;  // registers of a function
constexpr int kConstantBit = 1 << 8;
constexpr int kMaxSignedBx = ((1 << 18) - 1) >> 1;
constexpr int kFieldsPerFlush = 50;      // SETLIST's block of elements
constexpr size_t kMaxLoopNesting = 200;  // as deep as the compiler nests blocks
// is_vararg bits.
constexpr uint8_t kVarargHasArg = 1;
constexpr uint8_t kVarargIsVararg = 2;
constexpr uint8_t kVarargNeedsArg = 4;

struct Instruction {
    uint8_t op;
    int a;
    int b;
    int c;
    int bx;
    int sbx;
};

Instruction Decode(uint32_t word) {
    Instruction i{};
    i.op = static_cast<uint8_t>(word & 0x3F);
    i.a = static_cast<int>((word >> 6) & 0xFF);
    i.c = static_cast<int>((word >> 14) & 0x1FF);
    i.b = static_cast<int>((word >> 23) & 0x1FF);
    i.bx = static_cast<int>(word >> 14);
    i.sbx = i.bx - kMaxSignedBx;
    return i;
}

// Lowest and highest value over ranges of a fixed array (a segment tree).
class RangeMinMax {
public:
    RangeMinMax(const std::vector<int>& low, const std::vector<int>& high)
        : n_(low.size()), min_(2 * n_, INT32_MAX), max_(2 * n_, -1) {
        for (size_t i = 0; i < n_; ++i) {
            min_[n_ + i] = low[i];
            max_[n_ + i] = high[i];
        }
        for (size_t i = n_ - 1; i > 0; --i) {
            min_[i] = std::min(min_[2 * i], min_[2 * i + 1]);
            max_[i] = std::max(max_[2 * i], max_[2 * i + 1]);
        }
    }
    // Over first ... last (inclusive).
    int Min(int first, int last) const {
        return Fold(first, last, min_, INT32_MAX, [](int a, int b) { return std::min(a, b); });
    }
    int Max(int first, int last) const {
        return Fold(first, last, max_, -1, [](int a, int b) { return std::max(a, b); });
    }

private:
    template <typename F>
    int Fold(int first, int last, const std::vector<int>& tree, int result, F f) const {
        for (size_t l = n_ + static_cast<size_t>(first), r = n_ + static_cast<size_t>(last) + 1; l < r;
             l /= 2, r /= 2) {
            if ((l & 1) != 0) result = f(result, tree[l++]);
            if ((r & 1) != 0) result = f(result, tree[--r]);
        }
        return result;
    }
    size_t n_;
    std::vector<int> min_;
    std::vector<int> max_;
};

// What the function's header says of it, and what its code refers to.
struct FunctionShape {
    uint8_t upvalues = 0;
    uint8_t parameters = 0;
    uint8_t varargFlags = 0;
    uint8_t maxStack = 0;
    std::vector<uint32_t> code;
    std::vector<uint8_t> constantTypes;
    std::vector<uint8_t> nestedUpvalues;  // of each nested function
};

// Checks the code of one function; on refusal *error says where and why.
class CodeCheck {
public:
    explicit CodeCheck(const FunctionShape& f) : f_(f), size_(static_cast<int>(f.code.size())) {}

    bool Run(std::string* error) {
        error_ = error;
        if (f_.maxStack > kMaxStack) return Fail(-1, "more registers than a function may have");
        if (f_.parameters + (f_.varargFlags & kVarargHasArg) > f_.maxStack)
            return Fail(-1, "more parameters than registers");
        if ((f_.varargFlags & kVarargNeedsArg) != 0 && (f_.varargFlags & kVarargHasArg) == 0)
            return Fail(-1, "bad vararg flags");
        if (size_ == 0 || Decode(f_.code[size_ - 1]).op != kReturn)
            return Fail(-1, "does not end with RETURN");
        // Pass 1: which words are instructions (the count word of a SETLIST
        // and the upvalue words of a CLOSURE are data the VM steps over),
        // and every operand.
        data_.assign(f_.code.size(), 0);
        for (int pc = 0; pc < size_; ++pc) {
            if (data_[pc] != 0) continue;
            if (!Operands(pc)) return false;
        }
        // Pass 2: the control flow.
        for (int pc = 0; pc < size_; ++pc) {
            if (data_[pc] != 0) continue;
            if (!Flow(pc)) return false;
        }
        return Loops();
    }

private:
    bool Fail(int pc, const char* what) {
        const uint8_t op = pc >= 0 ? Decode(f_.code[static_cast<size_t>(pc)]).op : uint8_t{kOpCount};
        if (pc < 0)
            *error_ = what;
        else if (op >= kOpCount)
            *error_ = StrFormat("instruction %d (opcode %u): %s", pc, op, what);
        else
            *error_ = StrFormat("instruction %d (%s): %s", pc, kOpNames[op], what);
        return false;
    }

    bool Register(int r) const { return r >= 0 && r < f_.maxStack; }
    bool Operand(int pc, int value, bm::Arg mode) {
        switch (mode) {
            case bm::Arg::N:
                return value == 0 || Fail(pc, "operand must be 0");
            case bm::Arg::U:
                return true;
            case bm::Arg::R:
                return Register(value) || Fail(pc, "register out of range");
            case bm::Arg::K:
                if ((value & kConstantBit) != 0)
                    return (value & ~kConstantBit) < static_cast<int>(f_.constantTypes.size()) ||
                           Fail(pc, "constant out of range");
                return Register(value) || Fail(pc, "register out of range");
        }
        return false;
    }
    // Registers first ... last (inclusive) exist.
    bool Registers(int pc, int first, int last) {
        if (last < first) return true;
        return (first >= 0 && Register(last)) || Fail(pc, "registers out of range");
    }
    // The instruction after an open call or vararg takes all values (B 0).
    bool TakesOpenValues(int pc) {
        if (pc + 1 >= size_) return Fail(pc, "open results at the end of the code");
        const Instruction next = Decode(f_.code[pc + 1]);
        const bool takes =
            (next.op == kCall || next.op == kTailCall || next.op == kReturn || next.op == kSetList) &&
            next.b == 0;
        return takes || Fail(pc, "open results that no instruction takes");
    }

    bool Operands(int pc) {
        const Instruction i = Decode(f_.code[pc]);
        if (i.op >= kOpCount) {
            *error_ = StrFormat("instruction %d: unknown opcode %u", pc, i.op);
            return false;
        }
        const OpMode& mode = kOpModes[i.op];
        if (!Register(i.a)) return Fail(pc, "register A out of range");
        if (mode.form == Form::ABC) {
            if (!Operand(pc, i.b, mode.b) || !Operand(pc, i.c, mode.c)) return false;
        } else if (mode.form == Form::ABx && mode.b == bm::Arg::K) {
            if (i.bx >= static_cast<int>(f_.constantTypes.size())) return Fail(pc, "constant out of range");
        }
        if (mode.test && (pc + 1 >= size_ || Decode(f_.code[pc + 1]).op != kJmp))
            return Fail(pc, "not followed by a JMP");
        switch (i.op) {
            case kGetGlobal:
            case kSetGlobal:
                if (f_.constantTypes[static_cast<size_t>(i.bx)] != kTypeString)
                    return Fail(pc, "global name is not a string");
                break;
            case kGetUpval:
            case kSetUpval:
                if (i.b >= f_.upvalues) return Fail(pc, "upvalue out of range");
                break;
            case kLoadNil:
                return Registers(pc, i.a, i.b);
            case kSelf:
                return Registers(pc, i.a, i.a + 1);
            case kConcat:
                if (i.b >= i.c) return Fail(pc, "fewer than two operands");
                break;
            case kNewTable:
                // The sizes are "floating point bytes": eeeeexxx is
                // (1xxx) << (eeeee - 1); beyond 28 the shift overflows.
                if (((i.b >> 3) & 31) > 28 || ((i.c >> 3) & 31) > 28) return Fail(pc, "table size too large");
                break;
            case kTForLoop:
                if (i.c < 1) return Fail(pc, "no loop variable");
                return Registers(pc, i.a, i.a + 2 + i.c);
            case kForLoop:
            case kForPrep:
                return Registers(pc, i.a, i.a + 3);
            case kCall:
            case kTailCall:
                if (i.b != 0 && !Registers(pc, i.a, i.a + i.b - 1)) return false;
                if (i.c == 0) return TakesOpenValues(pc);
                return Registers(pc, i.a, i.a + i.c - 2);
            case kReturn:
                return Registers(pc, i.a, i.a + i.b - 2);
            case kSetList:
                if (i.b > 0 && !Registers(pc, i.a, i.a + i.b)) return false;
                if (i.c == 0) {
                    // The block number is the next word (at least 1, and
                    // small enough that its first index is an int).
                    if (pc + 2 >= size_) return Fail(pc, "block number at the end of the code");
                    const uint32_t block = f_.code[pc + 1];
                    if (block < 1 || block > static_cast<uint32_t>((INT32_MAX - 511) / kFieldsPerFlush))
                        return Fail(pc, "block number out of range");
                    data_[pc + 1] = 1;
                }
                break;
            case kClosure: {
                if (i.bx >= static_cast<int>(f_.nestedUpvalues.size()))
                    return Fail(pc, "function out of range");
                const int upvalues = f_.nestedUpvalues[static_cast<size_t>(i.bx)];
                if (pc + upvalues >= size_ - 1) return Fail(pc, "upvalues beyond the code");
                for (int j = 1; j <= upvalues; ++j) {
                    const Instruction u = Decode(f_.code[pc + j]);
                    if (u.op == kMove) {
                        if (!Register(u.b)) return Fail(pc + j, "captured register out of range");
                    } else if (u.op == kGetUpval) {
                        if (u.b >= f_.upvalues) return Fail(pc + j, "captured upvalue out of range");
                    } else {
                        return Fail(pc + j, "not an upvalue of the closure before it");
                    }
                    data_[pc + j] = 1;
                }
                break;
            }
            case kVarArg:
                if ((f_.varargFlags & kVarargIsVararg) == 0 || (f_.varargFlags & kVarargNeedsArg) != 0)
                    return Fail(pc, "VARARG in a function without varargs");
                if (i.b == 0) return TakesOpenValues(pc);
                return Registers(pc, i.a, i.a + i.b - 2);
            default:
                break;
        }
        return true;
    }

    // A jump's target must be an instruction of the function (not a data
    // word); every target is kept for the loop check.
    bool Target(int pc, int target) {
        if (target < 0 || target >= size_) return Fail(pc, "jumps out of its function");
        if (data_[static_cast<size_t>(target)] != 0) return Fail(pc, "jumps into the data of an instruction");
        jumps_.push_back({pc, target});
        return true;
    }

    bool Flow(int pc) {
        const Instruction i = Decode(f_.code[pc]);
        if (i.op == kJmp || i.op == kForLoop || i.op == kForPrep) {
            if (!Target(pc, pc + 1 + i.sbx)) return false;
        }
        // A skip over the next instruction.
        if (kOpModes[i.op].test || (i.op == kLoadBool && i.c != 0)) {
            if (!Target(pc, pc + 2)) return false;
        }
        // Running on into the next instruction (the last is a RETURN).
        const bool jumpsAlways = i.op == kJmp || i.op == kForPrep || i.op == kReturn;
        if (!jumpsAlways && pc + 1 < size_) {
            int next = pc + 1;
            while (next < size_ && data_[static_cast<size_t>(next)] != 0)
                ++next;
            if (next >= size_) return Fail(pc, "runs off the end of the code");
            if (next != pc + 1) jumps_.push_back({pc, next});
        }
        return true;
    }

    // Numeric loops: a FORPREP at p jumps to its FORLOOP at l with the same
    // A, which jumps back to p + 1. The body p + 1 ... l is entered only
    // from the FORPREP (nothing outside p ... l jumps or runs into it), and
    // nothing in p + 1 ... l - 1 writes the loop's own registers A ... A + 2.
    bool Loops() {
        // The lowest and highest instruction that leads to each target.
        std::vector<int> lowest(static_cast<size_t>(size_), INT32_MAX);
        std::vector<int> highest(static_cast<size_t>(size_), -1);
        for (const auto& [from, to] : jumps_) {
            lowest[static_cast<size_t>(to)] = std::min(lowest[static_cast<size_t>(to)], from);
            highest[static_cast<size_t>(to)] = std::max(highest[static_cast<size_t>(to)], from);
        }
        const RangeMinMax sources(lowest, highest);
        for (int p = 0; p < size_; ++p) {
            if (data_[static_cast<size_t>(p)] != 0) continue;
            const Instruction i = Decode(f_.code[p]);
            if (i.op == kForLoop) {
                const int start = p + 1 + i.sbx;
                const Instruction before = start >= 1 ? Decode(f_.code[start - 1]) : Instruction{};
                if (start < 1 || before.op != kForPrep || before.a != i.a || start + before.sbx != p)
                    return Fail(p, "loop without its FORPREP");
            } else if (i.op == kForPrep) {
                const int l = p + 1 + i.sbx;
                const Instruction loop = Decode(f_.code[l]);
                if (l <= p || loop.op != kForLoop || loop.a != i.a || l + 1 + loop.sbx != p + 1)
                    return Fail(p, "FORPREP without its loop");
                if (sources.Min(p + 1, l) < p || sources.Max(p + 1, l) > l)
                    return Fail(p, "a jump into its loop");
            }
        }
        // Loops now nest properly: the open ones form a stack.
        std::vector<std::pair<int, int>> open;  // {FORLOOP, A}
        for (int pc = 0; pc < size_; ++pc) {
            while (!open.empty() && open.back().first <= pc)
                open.pop_back();
            if (data_[static_cast<size_t>(pc)] != 0) continue;
            const Instruction i = Decode(f_.code[pc]);
            for (const auto& [loopEnd, base] : open)
                if (WritesLoopRegisters(i, base)) return Fail(pc, "changes a loop's own values");
            if (i.op == kForPrep) {
                if (open.size() >= kMaxLoopNesting) return Fail(pc, "loops nested too deeply");
                open.push_back({pc + 1 + i.sbx, i.a});
            }
        }
        return true;
    }

    // Whether the instruction may write a register in base ... base + 2.
    static bool WritesLoopRegisters(const Instruction& i, int base) {
        auto hits = [base](int first, int last) { return first <= base + 2 && last >= base; };
        constexpr int kTop = kMaxStack;  // open results reach the stack's top
        switch (i.op) {
            case kSetGlobal:
            case kSetUpval:
            case kSetTable:
            case kJmp:
            case kEq:
            case kLt:
            case kLe:
            case kTest:
            case kReturn:
            case kSetList:
            case kClose:
                return false;
            case kLoadNil:
                return hits(i.a, i.b);
            case kSelf:
                return hits(i.a, i.a + 1);
            case kCall:
                return hits(i.a, i.c == 0 ? kTop : i.a + i.c - 2);
            case kTailCall:
                return false;
            case kForLoop:
            case kForPrep:
                return hits(i.a, i.a + 3);
            case kTForLoop:
                return hits(i.a + 2, i.a + 2 + i.c);
            case kVarArg:
                return hits(i.a, i.b == 0 ? kTop : i.a + i.b - 2);
            default:
                return hits(i.a, i.a);
        }
    }

    const FunctionShape& f_;
    int size_;
    std::string* error_ = nullptr;
    std::vector<uint8_t> data_;
    std::vector<std::pair<int, int>> jumps_;  // {from, to}
};

// Walks one precompiled chunk; with an output vector it writes the chunk
// again with string sizes of this build's width.
class ChunkWalker {
public:
    ChunkWalker(std::span<const uint8_t> image, uint8_t sizeTBytes, std::vector<uint8_t>* out)
        : image_(image), sizeTBytes_(sizeTBytes), out_(out) {}

    bool Walk() {
        if (out_ != nullptr) {
            out_->clear();
            out_->reserve(image_.size() + image_.size() / 4);
        }
        if (!Copy(kHeaderSize)) return false;
        if (out_ != nullptr) (*out_)[8] = kNativeSizeT;
        uint8_t upvalues = 0;
        return Function(1, &upvalues);
    }

    const std::string& error() const { return error_; }

private:
    size_t Remaining() const { return image_.size() - pos_; }

    bool Fail(const char* what) {
        if (error_.empty()) error_ = StrFormat("%s at byte %zu", what, pos_);
        return false;
    }

    // Passes n bytes through unchanged.
    bool Copy(size_t n) {
        if (n > Remaining()) return Fail("unexpected end");
        if (out_ != nullptr) out_->insert(out_->end(), image_.begin() + pos_, image_.begin() + pos_ + n);
        pos_ += n;
        return true;
    }

    bool Byte(uint8_t* value) {
        if (Remaining() < 1) return Fail("unexpected end");
        *value = image_[pos_];
        return Copy(1);
    }

    // A non-negative int (the undumper refuses negative ones everywhere).
    bool Int(int32_t* value) {
        if (Remaining() < 4) return Fail("unexpected end");
        std::memcpy(value, image_.data() + pos_, 4);
        if (*value < 0) return Fail("negative integer");
        return Copy(4);
    }

    // A count of elements of at least minBytes each, checked against the
    // bytes that are left.
    bool Count(int32_t* value, size_t minBytes) {
        if (!Int(value)) return false;
        if (static_cast<uint64_t>(*value) * minBytes > Remaining()) return Fail("count beyond the end");
        return true;
    }

    // What a string of the chunk names. Lua's undumper turns a string of
    // size 0 into a null string: harmless for a function's source name (the
    // function takes its parent's), but a null constant is dereferenced by
    // the first global lookup or garbage collection that meets it, and a null
    // local or upvalue name by the error messages that name it. Lua's own
    // compiler writes size 0 only for source names.
    enum class StringUse { SourceName, Constant, DebugName };

    bool String(StringUse use) {
        uint64_t size = 0;
        if (Remaining() < sizeTBytes_) return Fail("unexpected end");
        if (sizeTBytes_ == 4) {
            uint32_t size32 = 0;
            std::memcpy(&size32, image_.data() + pos_, 4);
            size = size32;
        } else {
            std::memcpy(&size, image_.data() + pos_, 8);
        }
        if (size == 0 && use != StringUse::SourceName) {
            return Fail(use == StringUse::Constant ? "string constant without bytes" : "name without bytes");
        }
        pos_ += sizeTBytes_;
        if (size > Remaining()) return Fail("string beyond the end");
        if (out_ != nullptr) {
            const size_t nativeSize = static_cast<size_t>(size);
            const auto* p = reinterpret_cast<const uint8_t*>(&nativeSize);
            out_->insert(out_->end(), p, p + sizeof nativeSize);
        }
        return Copy(static_cast<size_t>(size));
    }

    // One function (and the functions nested in it); *upvaluesOut gets its
    // upvalue count.
    bool Function(int depth, uint8_t* upvaluesOut) {
        if (depth > kMaxFunctionDepth) return Fail("functions nested too deeply");
        const size_t start = pos_;
        int32_t n = 0;
        uint8_t b = 0;
        FunctionShape f;
        // Source name, first and last line, upvalue and parameter counts,
        // vararg flag and stack size.
        if (!String(StringUse::SourceName) || !Int(&n) || !Int(&n) || !Byte(&f.upvalues) ||
            !Byte(&f.parameters) || !Byte(&f.varargFlags) || !Byte(&f.maxStack))
            return false;
        *upvaluesOut = f.upvalues;
        // Code.
        if (!Count(&n, 4)) return false;
        f.code.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < f.code.size(); ++i) {
            const uint8_t* word = image_.data() + pos_ + 4 * i;
            f.code[i] = static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
                        static_cast<uint32_t>(word[2]) << 16 | static_cast<uint32_t>(word[3]) << 24;
        }
        if (!Copy(static_cast<size_t>(n) * 4)) return false;
        // Constants.
        if (!Count(&n, 1)) return false;
        f.constantTypes.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            uint8_t type = 0;
            if (!Byte(&type)) return false;
            f.constantTypes.push_back(type);
            switch (type) {
                case kTypeNil:
                    break;
                case kTypeBoolean:
                    if (!Byte(&b)) return false;
                    break;
                case kTypeNumber:
                    if (!Copy(sizeof(lua_Number))) return false;
                    break;
                case kTypeString:
                    if (!String(StringUse::Constant)) return false;
                    break;
                default:
                    return Fail("bad constant type");
            }
        }
        // Nested functions (each at least a few bytes).
        if (!Count(&n, 1)) return false;
        f.nestedUpvalues.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            if (!Function(depth + 1, &f.nestedUpvalues[static_cast<size_t>(i)])) return false;
        // Debug information: line numbers, locals, upvalue names.
        if (!Count(&n, 4) || !Copy(static_cast<size_t>(n) * 4)) return false;
        if (!Count(&n, sizeTBytes_ + 8u)) return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t pc = 0;
            if (!String(StringUse::DebugName) || !Int(&pc) || !Int(&pc)) return false;
        }
        // The upvalue names: none (a stripped chunk) or one per upvalue. Lua's
        // error messages look an upvalue's name up by its index whenever the
        // list is not empty.
        if (!Count(&n, sizeTBytes_)) return false;
        if (n != 0 && n != f.upvalues) return Fail("upvalue names do not match the upvalues");
        for (int32_t i = 0; i < n; ++i)
            if (!String(StringUse::DebugName)) return false;
        // Its code, now that its constants and nested functions are known.
        std::string why;
        if (!CodeCheck(f).Run(&why)) {
            if (error_.empty())
                error_ = StrFormat("bad code in the function at byte %zu: %s", start, why.c_str());
            return false;
        }
        return true;
    }

    std::span<const uint8_t> image_;
    size_t pos_ = 0;
    uint8_t sizeTBytes_;
    std::vector<uint8_t>* out_;
    std::string error_;
};

bool CheckHeader(std::span<const uint8_t> image, std::string* error) {
    if (image.size() < kHeaderSize) {
        *error = "precompiled chunk shorter than its header";
        return false;
    }
    const uint8_t* h = image.data();
    if (std::memcmp(h, kSignature, 4) != 0) {
        *error = "not a Lua chunk";
        return false;
    }
    if (h[4] != kVersion || h[5] != 0) {
        *error = StrFormat("precompiled by another Lua version (version 0x%02x, format %u)", h[4], h[5]);
        return false;
    }
    if (h[6] != 1) {
        *error = "precompiled for a big-endian machine";
        return false;
    }
    if (h[7] != 4 || h[9] != 4) {
        *error = StrFormat("precompiled with %u-byte ints and %u-byte instructions (4 expected)", h[7], h[9]);
        return false;
    }
    if (h[10] != sizeof(lua_Number) || h[11] != 0) {
        *error = StrFormat("precompiled with %u-byte %s numbers (4-byte float expected)", h[10],
                           h[11] != 0 ? "integer" : "floating-point");
        return false;
    }
    if (h[8] != kLegacySizeT && h[8] != kNativeSizeT) {
        *error = StrFormat("precompiled with a %u-byte size_t (%u or %u expected)", h[8], kLegacySizeT,
                           kNativeSizeT);
        return false;
    }
    return true;
}

}  // namespace

bool PrepareChunk(std::span<const uint8_t> image, ChunkForm* form, std::vector<uint8_t>* converted,
                  std::string* error) {
    error->clear();
    if (image.empty() || image[0] != kSignature[0]) {
        *form = ChunkForm::Source;
        return true;
    }
    if (!CheckHeader(image, error)) return false;
    const uint8_t sizeTBytes = image[8];
    // On a 32-bit build both layouts are the same and nothing is rewritten.
    const bool rewrite = sizeTBytes != kNativeSizeT;
    ChunkWalker walker(image, sizeTBytes, rewrite ? converted : nullptr);
    if (!walker.Walk()) {
        *error = "damaged precompiled chunk: " + walker.error();
        return false;
    }
    *form = rewrite ? ChunkForm::Legacy32 : ChunkForm::Native;
    return true;
}

bool LoadChunk(lua_State* L, std::span<const uint8_t> image, std::string_view chunkName) {
    const std::string name(chunkName);
    ChunkForm form = ChunkForm::Source;
    std::vector<uint8_t> converted;
    std::string error;
    if (!PrepareChunk(image, &form, &converted, &error)) {
        LogLine("Lua: %s refused: %s\n", name.c_str(), error.c_str());
        return false;
    }
    const std::span<const uint8_t> chunk =
        form == ChunkForm::Legacy32 ? std::span<const uint8_t>(converted) : image;
    // "@" makes Lua quote the name as a file name in its messages.
    const std::string luaName = "@" + name;
    const int status =
        luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), luaName.c_str());
    if (status != 0) {
        LogLine("Lua: %s not loaded: %s\n", name.c_str(), LuaErrorMessage(L));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool ReadCompiledScript(std::string_view path, std::vector<uint8_t>* image) {
    return ReadWholeInputFile(OpenCompiledScriptFile(path), image);
}

ScriptLoad LoadScriptChunk(lua_State* L, std::string_view path) {
    std::vector<uint8_t> image;
    if (!ReadCompiledScript(path, &image)) return ScriptLoad::Missing;
    return LoadChunk(L, image, path) ? ScriptLoad::Loaded : ScriptLoad::Refused;
}

}  // namespace bm
