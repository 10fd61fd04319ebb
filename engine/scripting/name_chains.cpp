// Name chains: the code of a chain of names, calls and indexes
// ("A.B(1).C[2]") resolved against variables, routines, properties, methods,
// classes and the dialect's keywords, for reading, writing, calling or taking
// a routine's address.

#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/scripting/front_end_internal.h"
#include "engine/scripting/script_front_end.h"

namespace vorn {

using namespace front_end_detail;

// Collects the expression children of the element's argument list, which is the second child of
// its chain, in written order. The method and routine generators use them only to place a
// by-reference error at the argument it concerns.
std::vector<TNoTerminalNode*> TScriptFrontEnd::argumentNodes(const Element& element) const {
    const TNoTerminalNode* chain = element.codeNode->ParentNode();
    std::vector<TNoTerminalNode*> arguments;
    for (TNoTerminalNode* argument : childrenOf(chain->Items(1), m_dialect.expression))
        arguments.push_back(argument);
    return arguments;
}

// Inline in its one caller (generateVariableCode, for every variable read).
[[gnu::always_inline]] inline bool TScriptFrontEnd::varIsByRef(const TNoTerminalNode* codeNode,
                                                               int& argumentPosition) const {
    // A variable may be pushed by reference only when it is an argument all by itself. Its chain
    // must be the only child of an expression that sits directly in an argument list.
    const TNoTerminalNode* chain = codeNode->ParentNode();
    const TNoTerminalNode* expression = chain ? chain->ParentNode() : nullptr;
    // An expression with more than one child is a computed value, so the variable in it is pushed
    // by value.
    if (!expression || expression->NoTerminalIndex() != m_dialect.expression || expression->Count() != 1)
        return false;
    const TNoTerminalNode* list = expression->ParentNode();
    if (!list || list->NoTerminalIndex() != m_dialect.argList) return false;
    // The position counts only the list's expression children and skips everything else, so in
    // f(a, b, c) the name c gets position 2.
    int position = 0;
    for (TNoTerminalNode* child : list->Nodes()) {
        if (child->NoTerminalIndex() != m_dialect.expression) continue;
        if (child == expression) {
            argumentPosition = position;
            return true;
        }
        ++position;
    }
    return false;
}

// Finds the class whose default property takes the element's extra indexes, or returns null when
// there is no such class.
TatClass* TScriptFrontEnd::knownDefaultPropertyClass(TElementType type, TatVariableInfo* variable,
                                                     TatProperty* property, TatMethod* method,
                                                     const Element& element) const {
    TatClass* cls = nullptr;
    switch (type) {
    case etVariable:
        cls = variable ? variable->DeclaredClass : nullptr;
        break;
    // A class-typed property takes its own indexes first, and only indexes beyond those go to the
    // default property. For a property of one index written P[1, 2], idxCount 2 exceeds 1, so the
    // property's class is asked for.
    case etProperty:
        if (property && property->FDataType == tkClass && property->FIndexCount < element.idxCount)
            property->UpdateObjectInfo(cls);
        break;
    case etMethod:
        if (method && method->FResultDataType == tkClass) method->UpdateObjectInfo(cls);
        break;
    default:
        break;
    }
    // An undefined class offers no default property to compile against, so it counts as none.
    if (cls == UndefinedClass()) return nullptr;
    return cls && cls->FDefaultProperty ? cls : nullptr;
}

inline TatVariableInfo* TScriptFrontEnd::variableByName(QStringView written, int& index) const {
    // A variable found for a name stays the answer for every name equal to
    // its own in the same routine while no collection of names changes, and
    // so does its index (its place in its collection).
    VariableHit* hit = nullptr;
    std::uint64_t generation = 0;
    // An empty name skips the cache because it has no first character to hash, but it is still
    // looked up below.
    if (!written.isEmpty()) {
        generation = NamedItemsBase::Generation();
        // The slot mixes the length with the lowered first ASCII letter. "Count" has length 5 and
        // 'c' is 99, giving 5*31 + 99 = 254, taken modulo VariableHitSlots. Names that share a
        // slot overwrite each other's hit.
        hit = &m_variableHits[(std::size_t(written.size()) * 31 + asciiLower(written[0].unicode())) %
                              VariableHitSlots];
        if (hit->generation == generation && hit->routine == CurrentRoutine &&
            rtti::sameName(hit->variable->Name(), written)) {
            index = hit->index;
            return hit->variable;
        }
    }
    // A variable of the current routine hides a global of the same name.
    TatVariableInfo* variable = CurrentRoutine ? CurrentRoutine->VariableByName(written) : nullptr;
    if (!variable) variable = ScriptInfo()->Globals().FindByName(written);
    // Misses are not cached, so an unknown name is searched again every time.
    if (!variable) return nullptr;
    index = variable->VarIndex();
    if (hit) *hit = {generation, CurrentRoutine, variable, index};
    return variable;
}

inline TatVariableInfo* TScriptFrontEnd::variableByName(QStringView written) const {
    int index = 0;
    return variableByName(written, index);
}

// Empties the push list of the last compiled argument list and sets its index to -1, so its pushes
// are not rewritten a second time.
inline void TScriptFrontEnd::closeLastPushList() {
    if (PushList* list = pushList(FLastPushVarList)) list->clear();
    FLastPushVarList = -1;
}

// Inline in its callers: the call's frame cost nearly as much as its checks.
[[gnu::always_inline]] inline TatVariableInfo*
TScriptFrontEnd::variableOfPlainChain(const TNoTerminalNode* chain, QStringView written, int& index) const {
    // Not even an empty "()", no object before the name, no object creation.
    if (chain->Nodes().begin()[1]->TokenLenght() > 0) return nullptr;
    // A parent chain of the same kind means the name follows an object, as B does in A.B, so it
    // must be resolved as a member.
    const TNoTerminalNode* upper = chain->ParentNode();
    if (upper && upper->NoTerminalIndex() == chain->NoTerminalIndex()) return nullptr;
    // Object creation resolves only through the class's Create method, in resolveElementCode.
    if (m_dialect.newCall >= 0 && chain->NoTerminalIndex() == m_dialect.newCall) return nullptr;
    return variableByName(written, index);
}

// Inline in its one caller: the call's frame cost nearly as much as its checks.
[[gnu::always_inline]] inline TatVariableInfo*
TScriptFrontEnd::variableNamedAlone(const TNoTerminalNode* codeNode, QStringView written, int& index) const {
    // The name alone: no argument list (not even an empty "()"), no indexes,
    // no object before it, no member after it, no object creation.
    const TNoTerminalNode* chain = codeNode->ParentNode();
    // More than four children means a member follows; this is the same test as hasSubnode in
    // resolveElementCode.
    if (chain->Count() > 4) return nullptr;
    const TNoTerminalNode* argList = chain->Items(1);
    // Children of the second node are arguments and children of the third are indexes. An empty
    // "()" has no children but does have text, which variableOfPlainChain catches.
    if (argList->Count() != 0 || chain->Items(2)->Count() != 0) return nullptr;
    return variableOfPlainChain(chain, written, index);
}

// Takes the identifier text last held by the parser and compiles that name for the given
// operation.
void TScriptFrontEnd::makeDataElementCode(TNoTerminalNode* codeNode, TDataOperation operation) {
    namedElementCode(codeNode, operation, popIdentifierText());
}

// What namedElementCode does with a variable alone, found for it.
[[gnu::always_inline]] inline void TScriptFrontEnd::variableAloneCode(TatVariableInfo* variable, int index,
                                                                      const TNoTerminalNode* codeNode,
                                                                      QStringView written,
                                                                      TDataOperation operation) {
    // This is the same reset that resolveElementCode makes for an element with no object before
    // it.
    FCurrentClass = nullptr;
    FIsClassReference = false;
    // With zero indexes and nothing following, this yields a plain push, a by-reference push or a
    // store.
    generateVariableCode(variable, index, codeNode, written, operation, 0, false);
    // Matches the push-list close that resolveElementCode makes after generating an element's
    // code.
    closeLastPushList();
}

void TScriptFrontEnd::namedElementCode(TNoTerminalNode* codeNode, TDataOperation operation,
                                       QStringView written) {
    // Most names are a variable alone: what the full resolution below does
    // with one, without its other steps.
    int index = 0;
    if (TatVariableInfo* variable = variableNamedAlone(codeNode, written, index)) {
        variableAloneCode(variable, index, codeNode, written, operation);
        return;
    }
    // Anything else takes the full lookup, including a variable with indexes or with a member
    // after it.
    resolveElementCode(codeNode, operation, written);
}

// Unlike namedElementCode, this does not count the chain's children, arguments or indexes. Before
// taking the fast path it checks only the argument list's text, an object before the name, and
// object creation.
template <TDataOperation Operation>
void TScriptFrontEnd::plainNameCode(TNoTerminalNode* codeNode, QStringView written) {
    int index = 0;
    if (TatVariableInfo* variable = variableOfPlainChain(codeNode->ParentNode(), written, index)) {
        variableAloneCode(variable, index, codeNode, written, Operation);
        return;
    }
    resolveElementCode(codeNode, Operation, written);
}

// The walk's two uses.
template void TScriptFrontEnd::plainNameCode<doRead>(TNoTerminalNode* codeNode, QStringView written);
// Only the read and write forms are instantiated in this file.
template void TScriptFrontEnd::plainNameCode<doWrite>(TNoTerminalNode* codeNode, QStringView written);

// Resolves a name against each kind of element in a fixed order and emits its code. It leaves
// FCurrentClass and FIsClassReference set for the element that comes next in the chain.
void TScriptFrontEnd::resolveElementCode(TNoTerminalNode* codeNode, TDataOperation operation,
                                         QStringView written) {
    TNoTerminalNode* chain = codeNode->ParentNode();
    Element e;
    e.codeNode = codeNode;
    e.operation = operation;
    e.written = written;
    TNoTerminalNode* argList = chain->Items(1);
    e.argCount = countChildrenOf(argList, m_dialect.expression);
    // An empty "()" has no arguments but has text, so f() still counts as having an argument list.
    e.hasArgList = e.argCount > 0 || argList->TokenLenght() > 0;
    e.idxCount = countChildrenOf(chain->Items(2), m_dialect.expression);
    // A parent chain of the same kind means an object or a class comes before this name.
    e.hasUpnode = chain->ParentNode() && chain->ParentNode()->NoTerminalIndex() == chain->NoTerminalIndex();
    e.hasSubnode = chain->Count() > 4;
    // Object creation ("new" and a class name) resolves only to the class's
    // class method Create.
    const bool newClause = m_dialect.newCall >= 0 && chain->NoTerminalIndex() == m_dialect.newCall;

    // A name after an object keeps the class its predecessor set, while the head of a chain starts
    // with none.
    if (!e.hasUpnode) {
        FCurrentClass = nullptr;
        FIsClassReference = false;
    }

    TElementType type = etUnknown;
    TatVariableInfo* variable = nullptr;
    TatRoutineInfo* routine = nullptr;
    TatProperty* property = nullptr;
    TatMethod* method = nullptr;
    TatClass* cls = nullptr;
    int instance = -1;
    // The scripter's default instances, asked for only where a name reaches them.
    const auto scripterInstances = [this]() -> TatObjects* {
        TatClasses* classes = registry();
        TatScripterLink* scripterLink = classes ? classes->FScripter : nullptr;
        return scripterLink ? scripterLink->DefaultInstances() : nullptr;
    };

    // A second pass runs only when the unknown-element hook sets RepeatChecking on the first pass;
    // otherwise the loop ends after one pass.
    for (int pass = 1; pass <= 2 && type == etUnknown; ++pass) {
        // 1. a variable of the routine, then a global
        if (!e.hasArgList && !e.hasUpnode && !newClause) {
            // Only a bare name can be a variable: arguments, an object before it, or "new" each
            // rule one out.
            variable = variableByName(e.written);
            if (variable) type = etVariable;
        }
        // The identifier text is derived once, on first need, and kept for the later steps and for
        // the second pass.
        if (type == etUnknown && e.name.isNull()) e.name = identifierText(e.written);
        // 2. a routine of the script
        const bool plainWriteTarget = !e.hasArgList && operation == doWrite && !e.hasSubnode;
        if (type == etUnknown && !e.hasUpnode && !plainWriteTarget && !newClause) {
            routine = ScriptInfo()->RoutineByName(e.name);
            if (routine) type = etRoutine;
        }
        // 3 and 4. a member of an open with object, the last opened first
        if (type == etUnknown && !FCurrentClass && !e.hasUpnode && !newClause) {
            // Step 0 looks for properties and is skipped when arguments are written; step 1 looks
            // for methods. Each step walks the open with objects from the innermost out.
            for (int step = 0; step < 2 && type == etUnknown; ++step) {
                if (step == 0 && e.hasArgList) continue;
                for (auto it = m_withVariables.rbegin(); it != m_withVariables.rend(); ++it) {
                    TatVariableInfo* with = *it;
                    // A with object of undefined class cannot be searched, so it is reported and
                    // passed over.
                    if (with->DeclaredClass == UndefinedClass()) {
                        error(QStringLiteral("\"With\" clause is not supporting variables yet"));
                        continue;
                    }
                    if (!with->DeclaredClass) continue;
                    if (step == 0)
                        property = with->DeclaredClass->PropertyByName(e.name);
                    else
                        method = with->DeclaredClass->MethodByName(e.name);
                    if (property || method) {
                        // The emitted instruction names the with variable whose object the member
                        // belongs to. FCurrentClass then points the generators at that variable's
                        // class.
                        TSimplifiedCode* code = append(inWithObject);
                        code->vInteger = with->VarIndex();
                        code->vString = with->CodeName();
                        FCurrentClass = with->DeclaredClass;
                        instance = -1;
                        type = property ? etProperty : etMethod;
                        break;
                    }
                }
            }
        }
        // 5 and 6. a property or method of the current class or of a default instance
        for (int step = 0; step < 2 && type == etUnknown; ++step) {
            const bool methods = step == 1;
            if (!methods && (e.hasArgList || newClause)) continue;
            // For example, "new TFoo" looks up class TFoo and its class method Create. The element
            // becomes a class call of Create, under the method's own name.
            if (newClause && !FCurrentClass) {
                TatClass* created = registry() ? registry()->ClassByName(e.name) : nullptr;
                method = created ? created->ClassMethodByName(QStringLiteral("Create")) : nullptr;
                if (method) {
                    FCurrentClass = created;
                    FIsClassReference = true;
                    e.name = method->Name();
                    instance = -1;
                    type = etMethod;
                }
            } else if (newClause) {
                continue;
            } else if (FCurrentClass) {
                // No member is looked up against an undefined class; the type simply follows the
                // step. Without arguments the name becomes a property on step 0, and with them a
                // method on step 1. The property or method stays null, so the generators emit a
                // call that carries only the name.
                if (FCurrentClass == UndefinedClass()) {
                    type = methods ? etMethod : etProperty;
                } else if (methods) {
                    // After a class name, only the class's class members are searched.
                    method = FIsClassReference ? FCurrentClass->ClassMethodByName(e.name)
                                               : FCurrentClass->MethodByName(e.name);
                    if (method) type = etMethod;
                } else {
                    property = FIsClassReference ? FCurrentClass->ClassPropertyByName(e.name)
                                                 : FCurrentClass->PropertyByName(e.name);
                    if (property) type = etProperty;
                }
                instance = -1;
            } else if (!e.hasUpnode) {
                // A name at the head of a chain may belong to a default instance. The script's own
                // instances come first, with their index encoded; the scripter's come next, with
                // the raw index.
                int found = -1;
                if (methods)
                    found = DefInstances()->FindInstanceByMethodName(e.name, method);
                else
                    found = DefInstances()->FindInstanceByPropertyName(e.name, property);
                if (found >= 0) {
                    instance = EncodeScriptDefaultInstance(found);
                } else if (TatObjects* instances = scripterInstances()) {
                    if (methods)
                        found = instances->FindInstanceByMethodName(e.name, method);
                    else
                        found = instances->FindInstanceByPropertyName(e.name, property);
                    // When neither set has the name, found stays -1, and so does instance.
                    instance = found;
                }
                if (found >= 0) type = methods ? etMethod : etProperty;
            }
        }
        // 7. a class
        TatClasses* classes = type == etUnknown ? registry() : nullptr; // used while the name is unresolved
        // A class name alone is a class reference when it is read or has a member after it, as in
        // TFoo.Create.
        if (type == etUnknown && !e.hasUpnode && !e.hasArgList && (e.hasSubnode || operation == doRead) &&
            classes && !newClause) {
            cls = classes->ClassByName(e.name);
            if (cls) type = etClass;
        }
        // 8. a type cast
        if (type == etUnknown && !e.hasUpnode && e.argCount == 1 && classes && !newClause) {
            cls = classes->ClassByName(e.name);
            if (cls) type = etTypeCast;
        }
        // 9. a keyword
        if (type == etUnknown && !e.hasArgList && !e.hasSubnode && operation != doWrite && !newClause &&
            specialKeyWord(e.name.toUpper(), operation))
            type = etKeyword;
        // 10. the host's unknown-element hook, once
        if (type == etUnknown && pass == 1) {
            TElementContext context;
            context.HasArgList = e.hasArgList;
            context.HasUpnode = e.hasUpnode;
            context.HasSubNode = e.hasSubnode;
            context.Operation = operation;
            context.ArgCount = e.argCount;
            context.IdxCount = e.idxCount;
            context.ElementName = e.name;
            context.CurrentClass = FCurrentClass;
            context.IsNewClause = newClause;
            DoUnknownElement(context);
            // Without RepeatChecking the search stops here and the name goes on to step 11. With
            // it, steps 1 to 9 run again, but the hook is not asked a second time.
            if (!context.RepeatChecking) break;
        }
    }

    // 11. an implicit local, or the report
    if (type == etUnknown) {
        // A local is declared only for a plain assignment to a bare name inside a routine with
        // Option Explicit off. Anywhere else an unknown name is reported.
        if (!optionExplicit() && operation == doWrite && !e.hasArgList && !e.hasUpnode && !e.hasSubnode &&
            CurrentRoutine) {
            variable = CurrentRoutine->DeclareVariable(e.name, codeNode->InputInitialPos(), -1, moNone);
            type = etVariable;
        } else {
            // The message depends on the element's form, checked in this order: creation, member
            // call, member, call, and finally a bare name.
            QString message;
            if (newClause)
                message = QStringLiteral("Unknown class or create method not found in class: '%1'");
            else if (e.hasUpnode && e.hasArgList)
                message = FCurrentClass ? QStringLiteral("Unknown member method: '%1'")
                                        : QStringLiteral("Object required to access member method: '%1'");
            else if (e.hasUpnode)
                message = FCurrentClass ? QStringLiteral("Unknown member identifier: '%1'")
                                        : QStringLiteral("Object required to access member: '%1'");
            else if (e.hasArgList)
                message = QStringLiteral("Unknown method or routine: '%1'");
            else
                message = QStringLiteral("Unknown identifier or variable is not declared: '%1'");
            error(message.arg(e.name));
            // Nothing is emitted for a name that stays unknown.
            return;
        }
    }

    // A default property takes the element's indexes: set them aside (an
    // element without indexes has none to give).
    TatClass* defaultClass = nullptr;
    int defaultIndexCount = 0;
    if ((type == etVariable || type == etProperty || type == etMethod) && e.idxCount > 0) {
        defaultClass = knownDefaultPropertyClass(type, variable, property, method, e);
        if (defaultClass) {
            defaultIndexCount = defaultClass->FDefaultProperty->FIndexCount;
            TSimplifiedCode* with = nullptr;
            // An inWithObject just emitted by steps 3 and 4 is moved after the save, so it stays
            // immediately before the element's own code.
            if (LastInstruction() && LastInstruction()->OpCode == inWithObject && CodeLine() >= 1)
                with = RemoveLastInstruction();
            append(inSaveStackValue)->vInteger = defaultIndexCount;
            if (with) AppendInstruction(with);
            // Only the element's own indexes remain. For a one-index property written P[1, 2]
            // whose class has a one-index default property, P keeps 1.
            e.idxCount -= defaultIndexCount;
        }
    }
    // When a member or default property follows, it needs the element's value, so the generators
    // push that value instead of storing into it.
    const bool follows = e.hasSubnode || defaultClass != nullptr;

    switch (type) {
    case etVariable:
        generateVariableCode(variable, variable->VarIndex(), e.codeNode, e.written, e.operation, e.idxCount,
                             follows);
        break;
    case etProperty:
        generatePropertyCode(property, e.name, e.idxCount, instance, operation, follows);
        break;
    case etMethod:
        generateMethodCode(method, e, instance, follows, defaultClass != nullptr);
        break;
    case etRoutine:
        // Routines never take a default property, so only a member after them counts as following.
        generateRoutineCode(routine, e, e.hasSubnode);
        break;
    case etClass:
        if (e.idxCount > 0) {
            // The indexes would stay on the stack under the class.
            error(QStringLiteral("Invalid use of class reference '%1'").arg(e.name));
        } else if (e.hasSubnode) {
            // The member after a class name is then looked up among that class's class members.
            FCurrentClass = cls;
            FIsClassReference = true;
        } else if (operation == doRead) {
            // A class read on its own is pushed as a value that carries the class's index and
            // name.
            TSimplifiedCode* push = append(inPushClass);
            push->vInteger = classIndex(cls);
            push->vString = e.name;
        } else {
            error(QStringLiteral("Invalid use of class reference '%1'").arg(e.name));
        }
        break;
    case etTypeCast:
        // The argument is the cast value itself: passed by value, so that
        // assigning the cast never makes an alias of the variable.
        updateByRefPushVars(nullptr, nullptr);
        // The member after the cast, or the default property taking the indexes, is resolved
        // against the cast class.
        FCurrentClass = cls;
        // Indexes go to the class's default property: they already lie above
        // the cast value, where the property takes them. Without indexes or
        // a following member the cast value is left alone on the stack:
        // nothing can be stored into it, and a statement would leave it there.
        if (e.idxCount > 0) {
            if (!cls->FDefaultProperty)
                error(QStringLiteral("Class '%1' has no default property").arg(cls->Name()));
        } else if (!e.hasSubnode && operation == doWrite) {
            error(QStringLiteral("Assign to type cast '%1' is not allowed").arg(e.name));
        } else if (!e.hasSubnode && operation == doExec) {
            error(QStringLiteral("Type cast '%1' cannot be called as a function or routine").arg(e.name));
        }
        break;
    case etKeyword:
        // The keyword's code leaves nothing to index, and the indexes would
        // stay on the stack.
        if (e.idxCount > 0) error(QStringLiteral("Keyword indexation as an array is not supported"));
        break;
    default:
        break;
    }

    // Ends the by-reference bookkeeping for this element before any default property call is
    // emitted.
    closeLastPushList();

    // The cast's indexes go to the class's default property, which is called with instance -1.
    if (type == etTypeCast && e.idxCount > 0 && cls->FDefaultProperty) {
        TatProperty* defaultProperty = cls->FDefaultProperty;
        generatePropertyCode(defaultProperty, defaultProperty->Name(), e.idxCount, -1, operation,
                             e.hasSubnode);
    }

    if (defaultClass) {
        // Restores the indexes that were set aside before the element's code, so the default
        // property can take them.
        append(inLoadStackValue)->vInteger = defaultIndexCount;
        TatProperty* defaultProperty = defaultClass->FDefaultProperty;
        FCurrentClass = defaultClass;
        generatePropertyCode(defaultProperty, defaultProperty->Name(), defaultIndexCount, -1, operation,
                             e.hasSubnode);
    }
}

// Inline in its two callers: most names are variables.
[[gnu::always_inline]] inline void TScriptFrontEnd::generateVariableCode(TatVariableInfo* variable, int index,
                                                                         const TNoTerminalNode* codeNode,
                                                                         QStringView written,
                                                                         TDataOperation operation,
                                                                         int idxCount, bool follows) {
    // Whether the variable is global chooses the global or local form of every instruction emitted
    // below.
    const bool global = variable->Global;
    // A following member needs the value, so a followed variable is pushed even when the operation
    // is a write.
    if (follows || operation == doRead) {
        int position = 0;
        // A constant is passed by value: a var parameter must not change it.
        if (operation == doRead && !follows && idxCount == 0 && variable->Modifier != moConst &&
            varIsByRef(codeNode, position)) {
            TSimplifiedCode* push = append(global ? inPushGlobalVarByRef : inPushVarByRef);
            push->vInteger = index;
            push->vString = variable->CodeName();
            push->vInteger2 = position;
            // The recorded push lets updateByRefPushVars turn it back into a plain push once the
            // callee's parameters are known.
            if (PushList* list = pushListToFill(FPushVarList)) list->push_back(push);
            FByRefArgMask |= 1u << (unsigned(position) % 32);
        } else if (idxCount == 0) {
            TSimplifiedCode* push = append(global ? inPushGlobalVar : inPushVar);
            push->vInteger = index;
            push->vString = variable->CodeName();
        } else {
            TSimplifiedCode* push = append(global ? inPushGlobalIdxVar : inPushIdxVar);
            push->vInteger = index;
            push->vString = variable->CodeName();
            push->vByte = std::uint8_t(idxCount);
        }
        // The class set here guides a member that follows. When no class is declared, or
        // resolution is deferred, it becomes m_undefinedClass.
        FCurrentClass =
            !variable->DeclaredClass || deferObjectResolution() ? m_undefinedClass : variable->DeclaredClass;
        return;
    }
    if (operation == doExec) {
        error(QStringLiteral("Variable '%1' cannot be called as a function or routine").arg(written));
        return;
    }
    // A plain store without indexes is left to OptimizeStoreVar.
    if (idxCount == 0) {
        OptimizeStoreVar(variable, false);
        return;
    }
    if (variable->Modifier == moConst)
        error(QStringLiteral("Cannot assign a value to constant '%1'").arg(variable->VarName()));
    // Globals use the global form. A local with the var modifier uses inStoreIdxVarRef, and any
    // other local uses inStoreIdxVar.
    TSimplifiedCode* store = append(
        global ? inStoreGlobalIdxVar : (variable->Modifier == moVar ? inStoreIdxVarRef : inStoreIdxVar));
    store->vInteger = index;
    store->vByte = std::uint8_t(idxCount);
    store->vString = variable->CodeName();
}

// Emits a getter call for a read, a call, or a following member, and a setter call for a plain
// write. When the property is unknown (null), the calls carry only the name.
void TScriptFrontEnd::generatePropertyCode(TatProperty* property, const QString& name, int idxCount,
                                           int instance, TDataOperation operation, bool follows) {
    const QString indexingError =
        QStringLiteral("Invalid array indexing for property '%1'. Expected %2 dimensions");
    if (follows || operation != doWrite) {
        // Calling a property or taking its address is reported, except when the current class is
        // the undefined class.
        if ((operation == doExec || operation == doAddr) && !follows && FCurrentClass != UndefinedClass())
            error(QStringLiteral("Property '%1' cannot be called as a method").arg(name));
        if (property) {
            if (!property->FGetter.code) error(QString::fromLatin1(m_dialect.propertyCannotBeRead).arg(name));
            // The written index count must match exactly, so a two-index property written P[1]
            // reports "Expected 2 dimensions".
            if (property->FIndexCount != idxCount) error(indexingError.arg(name).arg(property->FIndexCount));
            // After a class name, the call goes to the property's class by class index; otherwise
            // it goes to the default instance found, or -1.
            TSimplifiedCode* call = append(FIsClassReference ? inCallClassProc : inCallProc);
            call->vInteger = FIsClassReference ? classIndex(property->atClass()) : instance;
            RelativeGetterRef(property, call);
            call->vString = name;
            call->vInteger1 = idxCount;
            // Gives FCurrentClass the class of the property's value, for any member that follows.
            property->UpdateObjectInfo(FCurrentClass);
        } else {
            TSimplifiedCode* call = append(inCallProc);
            call->vInteger = instance;
            RelativeGetterRef(nullptr, call);
            call->vString = name;
            // An unknown name called as a statement is marked with vSmallInt 1; otherwise the call
            // carries the index count.
            if (operation == doExec && !follows)
                call->vSmallInt = 1;
            else
                call->vInteger1 = idxCount;
        }
    } else if (!property) {
        TSimplifiedCode* call = append(inCallProc);
        call->vInteger = instance;
        // The instance form of a setter call carries vByte 255, while the class form carries 1.
        call->vByte = 255;
        RelativeSetterRef(nullptr, call);
        call->vString = name;
        call->vInteger1 = idxCount;
    } else {
        if (!property->FSetter.code) error(QStringLiteral("Property '%1' cannot be written").arg(name));
        if (property->FIndexCount != idxCount) error(indexingError.arg(name).arg(property->FIndexCount));
        TSimplifiedCode* call = append(FIsClassReference ? inCallClassProc : inCallProc);
        call->vInteger = FIsClassReference ? classIndex(property->atClass()) : instance;
        call->vByte = FIsClassReference ? 1 : 255;
        RelativeSetterRef(property, call);
        call->vString = name;
        call->vInteger1 = idxCount;
    }
    // The result is pushed only when something reads it.
    if (follows || operation == doRead) append(inPushOutput);
    // The class-reference flag applies to a single member only.
    FIsClassReference = false;
}

void TScriptFrontEnd::generateMethodCode(TatMethod* method, const Element& e, int instance, bool follows,
                                         bool hasDefaultProperty) {
    const QString& name = e.name;
    // A plain write to a method is allowed only when its default property takes the value.
    const bool plainWrite = e.operation == doWrite && !follows;
    if (method) {
        // A method with no result cannot be read or followed, and only a class or variant result
        // may have a member after it.
        if (method->FResultDataType == tkNone && (follows || e.operation == doRead))
            error(QStringLiteral("Method '%1' not result any value").arg(name));
        if (follows && method->FResultDataType != tkClass && method->FResultDataType != tkVariant)
            error(QStringLiteral("Method '%1' not result an object").arg(name));
        if (!method->FProc.code) error(QStringLiteral("Method '%1' was not defined").arg(name));
        if (plainWrite && !hasDefaultProperty)
            error(QStringLiteral("Assign to method '%1' is not allowed").arg(name));
        // For example, a method of 3 parameters with 1 default needs at least 2 arguments, so
        // passing 1 reports "Expected 2 to 3 parameters".
        const int least = method->ArgCount() - method->FDefArgCount;
        if (e.argCount < least) {
            if (method->FDefArgCount > 0)
                error(QStringLiteral(
                          "Not enough actual parameters for method '%1'. Expected %2 to %3 parameters")
                          .arg(name)
                          .arg(least)
                          .arg(method->ArgCount()));
            else
                error(QStringLiteral("Not enough actual parameters for method '%1'. Expected %2 parameters")
                          .arg(name)
                          .arg(method->ArgCount()));
        }
        if (e.argCount > method->ArgCount())
            error(QStringLiteral("Too many parameters for method '%1'. Expected %2 parameters")
                      .arg(name)
                      .arg(method->ArgCount()));
        // Each by-reference parameter i needs bit i of FLastByRefArgMask to be set. The first one
        // without it is reported at its argument's text position, and that ends the check.
        if (e.argCount > 0) {
            const std::vector<TNoTerminalNode*> arguments = argumentNodes(e);
            for (int i = 0; i < e.argCount && i < int(arguments.size()); ++i)
                if (method->IsByRefArg(std::uint8_t(i)) &&
                    !(FLastByRefArgMask & (1u << (unsigned(i) % 32)))) {
                    CompileError(QStringLiteral("Method '%1' expects variable reference").arg(name),
                                 arguments[std::size_t(i)]->InputInitialPos() - 1);
                    break;
                }
        }
        // Pushes made by reference at positions the method takes by value are turned back into
        // plain pushes.
        updateByRefPushVars(method, nullptr);
        TSimplifiedCode* call = append(FIsClassReference ? inCallClassProc : inCallProc);
        call->vInteger = FIsClassReference ? classIndex(method->atClass()) : instance;
        call->vByte = std::uint8_t(e.argCount);
        call->vSmallInt = 1;
        RelativeMethodRef(method, call);
        call->vString = name;
        method->UpdateObjectInfo(FCurrentClass);
    } else {
        if (plainWrite) error(QStringLiteral("Assign to method '%1' is not allowed").arg(name));
        TSimplifiedCode* call = append(inCallProc);
        call->vInteger = instance;
        call->vByte = std::uint8_t(e.argCount);
        call->vSmallInt = 1;
        RelativeMethodRef(nullptr, call);
        call->vString = name;
    }
    if (e.idxCount > 0 && !hasDefaultProperty)
        error(QStringLiteral("Method indexation as an array is not supported"));
    // A default property needs the method's result as well, so the result is pushed in that case
    // too.
    if (follows || e.operation == doRead || hasDefaultProperty) append(inPushOutput);
    FIsClassReference = false;
}

// A script routine must be given exactly its declared number of arguments and cannot be assigned
// to.
void TScriptFrontEnd::generateRoutineCode(TatRoutineInfo* routine, const Element& e, bool follows) {
    const QString& name = e.name;
    if (e.operation == doWrite && !follows) {
        error(QStringLiteral("Assign to routine '%1' is not allowed").arg(name));
        return;
    }
    if (e.argCount < routine->ArgCount)
        error(QStringLiteral("Not enough actual parameters for subroutine '%1'. Expected %2 parameters")
                  .arg(name)
                  .arg(routine->ArgCount));
    if (e.argCount > routine->ArgCount)
        error(QStringLiteral("Too many parameters for subroutine '%1'. Expected %2 parameters")
                  .arg(name)
                  .arg(routine->ArgCount));
    const std::vector<TNoTerminalNode*> arguments = argumentNodes(e);
    // A routine's parameters are its first variables, so Items(i) is parameter i.
    for (int i = 0; i < e.argCount && i < routine->ArgCount && i < int(arguments.size()); ++i)
        if (routine->Variables().Items(i)->Modifier == moVar &&
            !(FLastByRefArgMask & (1u << (unsigned(i) % 32)))) {
            CompileError(QStringLiteral("Subroutine '%1' expects variable reference").arg(name),
                         arguments[std::size_t(i)]->InputInitialPos() - 1);
            break;
        }
    updateByRefPushVars(nullptr, routine);
    TSimplifiedCode* call = append(inCall);
    call->vInteger = RegisterReference(name);
    call->vByte = std::uint8_t(e.argCount);
    call->vString = name;
    if (e.idxCount > 0) error(QStringLiteral("Call indexation as an array is not supported"));
    if (follows || e.operation == doRead) append(inPushOutput);
}

// For example, in f(a, b) where only f's second parameter is var, a's push becomes inPushVar and
// b's stays inPushVarByRef. Both have vInteger2 cleared.
void TScriptFrontEnd::updateByRefPushVars(TatMethod* method, TatRoutineInfo* routine) {
    PushList* list = pushList(FLastPushVarList);
    if (!list) return;
    for (TSimplifiedCode* push : *list) {
        const int position = push->vInteger2;
        bool byRef = false;
        if (method)
            byRef = method->IsByRefArg(std::uint8_t(position));
        else if (routine && position < routine->Variables().Count())
            byRef = routine->Variables().Items(position)->Modifier == moVar;
        // A global by-reference push becomes a plain global push, and a local one a plain local
        // push.
        if (!byRef) push->OpCode = push->OpCode == inPushGlobalVarByRef ? inPushGlobalVar : inPushVar;
        push->vInteger2 = 0;
    }
}

} // namespace vorn
