#include "engine/model/instruction.h"

#include <algorithm>

namespace vorn {

namespace {

constexpr const char* kNames[InstructionCount] = {
    "inPrepare",
    "inPushInteger",
    "inPushDouble",
    "inPushString",
    "inPushConst",
    "inPushOutput",
    "inPushClass",
    "inDuplicate",
    "inDuplicate2",
    "inDrop",
    "inSwap2",
    "inOperNE",
    "inOperGE",
    "inOperLE",
    "inOperEqual",
    "inOperGreater",
    "inOperLess",
    "inOperAdd",
    "inOperConcat",
    "inOperSub",
    "inOperOr",
    "inOperXor",
    "inOperMul",
    "inOperSlash",
    "inOperDiv",
    "inOperMod",
    "inOperAnd",
    "inOperShl",
    "inOperShr",
    "inOperExp",
    "inOperIs",
    "inOperNeg",
    "inOperNot",
    "inJumpIfFalse",
    "inJumpIfTrue",
    "inJump",
    "inStoreVar",
    "inStoreVarRef",
    "inStoreIdxVar",
    "inStoreIdxVarRef",
    "inStoreVarInteger",
    "inStoreVarRefInteger",
    "inStoreVarDouble",
    "inStoreVarRefDouble",
    "inStoreVarString",
    "inStoreVarRefString",
    "inStoreVarConst",
    "inStoreVarRefConst",
    "inCopyVar",
    "inCopyVarRef",
    "inStoreInput",
    "inPushVar",
    "inPushIdxVar",
    "inPushVarByRef",
    "inVarTest",
    "inVarTestInteger",
    "inVarTestDouble",
    "inVarTestString",
    "inVarTestVar",
    "inStoreGlobalVar",
    "inStoreGlobalIdxVar",
    "inPushGlobalVar",
    "inPushGlobalIdxVar",
    "inPushGlobalVarByRef",
    "inCall",
    "inRet",
    "inExecFun",
    "inCallProc",
    "inTryFinally",
    "inTryExcept",
    "inCallClassProc",
    "inBreakPoint",
    "inAbort",
    "inArrayOf",
    "inCastClass",
    "inWithObject",
    "inGlobalPrepare",
    "inTestIfFalse",
    "inTestIfTrue",
    "inSaveStackValue",
    "inLoadStackValue",
    "inInitArray",
    "inCopyGlobalVar",
};

} // namespace

QString InstructionName(int opCode) {
    if (opCode < 0 || opCode >= InstructionCount) return QString();
    return QString::fromLatin1(kNames[opCode]);
}

QString InstructionShortName(int opCode) {
    return InstructionName(opCode).mid(2);
}

namespace {
thread_local CodeTextPool* t_pool = nullptr;
}

constinit const QString CodeText::s_none;
constinit const QString CodeTextAndTarget::s_none;

void CodeText::assign(const QString& text) {
    Node* node = nullptr;
    if (!text.isEmpty()) {
        if (t_pool) {
            node = t_pool->shared(text);
            retain(node);
        } else {
            node = new Node;
            node->text = text;
        }
    }
    release(std::exchange(m_node, node));
}

SharedProc& SharedProc::operator=(const TGenericProc& proc) {
    if (m_node && m_node->proc == proc) return *this;
    release(std::exchange(m_node, make(proc, 0)));
    return *this;
}

namespace instruction_detail {

SideNode& SideWord::ensureSide() {
    if (SideNode* node = side()) return *node;
    auto* node = new SideNode;
    node->handler.m_node = reinterpret_cast<SharedProc::Node*>(m_word); // its reference moves along
    m_word = reinterpret_cast<std::uintptr_t>(node) | 1;
    return *node;
}

} // namespace instruction_detail

InstructionHandler& InstructionHandler::operator=(const TGenericProc& proc) {
    const SharedProc::Node* node = handler();
    if (node ? node->proc == proc : proc == TGenericProc{}) return *this;
    setHandler(SharedProc::make(proc, node ? node->stamp : 0));
    return *this;
}

InstructionHandler& InstructionHandler::operator=(const SharedProc& proc) {
    SharedProc::Node* const node = handler();
    SharedProc::Node* const other = proc.m_node;
    if (node == other) return *this;
    // The shared copy serves when it carries the same link stamp.
    if ((node ? node->stamp : 0) == (other ? other->stamp : 0)) {
        SharedProc::retain(other);
        setHandler(other);
        return *this;
    }
    return *this = TGenericProc(proc);
}

InstructionSide::InstructionSide(const InstructionSide& other) {
    if (const instruction_detail::SideNode* node = other.Compute.side()) {
        Compute.m_word = reinterpret_cast<std::uintptr_t>(new instruction_detail::SideNode(*node)) | 1;
    } else {
        Compute.m_word = other.Compute.m_word;
        SharedProc::retain(other.Compute.handler());
    }
}

void InstructionSide::destroySide() noexcept {
    delete Compute.side();
}

CodeTextPool::CodeTextPool() : m_previous(std::exchange(t_pool, this)) {}

CodeTextPool::~CodeTextPool() {
    t_pool = m_previous;
    for (CodeText::Node* node : m_slots)
        CodeText::release(node);
}

namespace {
// Names are short: a multiplicative hash over the code units is enough.
std::size_t textHash(const QString& text) {
    std::size_t h = std::size_t(text.size());
    for (const QChar c : text)
        h = (h ^ c.unicode()) * 0x100000001B3ull;
    return h ^ (h >> 29);
}
} // namespace

CodeText::Node* CodeTextPool::shared(const QString& text) {
    CodeText::Node*& recent =
        m_recent[(reinterpret_cast<std::uintptr_t>(text.constData()) >> 4) % RecentSize];
    if (recent && recent->text.constData() == text.constData() && recent->text.size() == text.size())
        return recent;
    recent = lookup(text);
    return recent;
}

CodeText::Node* CodeTextPool::lookup(const QString& text) {
    if (2 * (m_count + 1) > m_slots.size()) grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = textHash(text) & mask;; i = (i + 1) & mask) {
        CodeText::Node*& slot = m_slots[i];
        if (!slot) {
            slot = new CodeText::Node;
            slot->text = text;
            ++m_count;
            return slot;
        }
        if (slot->text == text) return slot;
    }
}

void CodeTextPool::grow() {
    std::vector<CodeText::Node*> old(std::max<std::size_t>(m_slots.size() * 2, 256), nullptr);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (CodeText::Node* node : old) {
        if (!node) continue;
        std::size_t i = textHash(node->text) & mask;
        while (m_slots[i])
            i = (i + 1) & mask;
        m_slots[i] = node;
    }
}

} // namespace vorn
