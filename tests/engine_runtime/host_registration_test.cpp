// Registration of host classes, enumerations and records from their
// descriptions into the class registry.

#include "engine/runtime/host_class_registration.h"
#include "engine/runtime/host_member_access.h"
#include "host_sample.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using hosttest::Gauge;
using hosttest::Meter;
using hosttest::Reading;
using hosttest::Spot;

// Tests how host types are registered into a TatClasses registry through DefineClassByRTTI,
// DefineRecordByRTTI, DefineRecord, AddClassByRTTI, DefineClass and CheckLoaded, and then checks
// the resulting TatClass entries by looking them up by name. Each test gets a fresh fixture whose
// SampleScripter owns the registry, so registrations never carry over from one test to the next.
// Tests that change scripter switches such as internalClass, formClass or autoLoad set them before
// registering. The fixture caches the class descriptions of Gauge and Meter and wraps the most
// common call so that tests vary only the redefine option and recursion.
class HostRegistration : public ::testing::Test {
protected:
    hosttest::SampleScripter scripter;
    // This is a reference into scripter, so it must be declared after scripter, because members
    // are initialized in declaration order.
    TatClasses& classes = scripter.classes;
    const rtti::ClassInfo* gaugeInfo = rtti::classOf<Gauge>();
    const rtti::ClassInfo* meterInfo = rtti::classOf<Meter>();

    // Registers Gauge under its own name, which is what the empty QString asks for, with public
    // and published members. The defaults roNone and non-recursive are the plain path most tests
    // check.
    TatClass* defineGauge(TRedefineOption redefine = roNone, bool recursive = false) {
        return DefineClassByRTTI(classes, gaugeInfo, QString(), rtti::PublicAndPublished, recursive,
                                 redefine);
    }
};

TEST_F(HostRegistration, DefinedClassHasItsAncestorsAndEveryVisibleMember) {
    TatClass* gauge = defineGauge();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->Name(), "TGauge");
    EXPECT_EQ(gauge->FClassRef, gaugeInfo);
    // Defining a class also registers its ancestor, which is checked here by looking it up by name
    // rather than by description.
    ASSERT_NE(classes.ClassByName(u"TMeter"), nullptr);
    EXPECT_EQ(gauge->FAncestor, classes.ClassByName(u"TMeter"));
    EXPECT_NE(gauge->MethodByName(u"Describe"), nullptr) << "inherited from the ancestor";
    EXPECT_EQ(gauge->MethodByName(u"Secret"), nullptr) << "private members stay hidden";

    struct MemberCase {
        const char16_t* name;
        TatTypeKind kind;
        std::int32_t indexCount;
    };
    // Each case is a property expected from Gauge's description. Only Cells has an index count of
    // 1. Every listed property must have a getter and be writable.
    for (const MemberCase& c :
         {MemberCase{u"Count", tkInteger, 0}, MemberCase{u"Title", tkUString, 0},
          MemberCase{u"Enabled", tkEnumeration, 0}, MemberCase{u"Tone", tkEnumeration, 0},
          MemberCase{u"Tones", tkSet, 0}, MemberCase{u"Peer", tkClass, 0}, MemberCase{u"Note", tkVariant, 0},
          MemberCase{u"Letter", tkWChar, 0}, MemberCase{u"Level", tkFloat, 0},
          MemberCase{u"Home", tkClass, 0}, MemberCase{u"Cells", tkInteger, 1},
          MemberCase{u"Tag", tkInteger, 0}}) {
        // Labels any failure with the case's name, since every pass of the loop runs the same
        // assertions.
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        TatProperty* p = gauge->PropertyByName(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->FDataType, c.kind);
        EXPECT_EQ(p->FIndexCount, c.indexCount);
        EXPECT_TRUE(p->FGetter.code);
        EXPECT_TRUE(p->Writeable());
    }
    // Peer's type is Gauge itself, so its class resolves to gaugeInfo. Home and Spot have record
    // types, which are recorded only by name here.
    EXPECT_EQ(gauge->PropertyByName(u"Peer")->FPropertyClass, gaugeInfo);
    EXPECT_EQ(gauge->PropertyByName(u"Home")->FPropertyClassName, "TSpot");
    EXPECT_EQ(gauge->FDefaultProperty, gauge->PropertyByName(u"Cells"));
    EXPECT_FALSE(gauge->PropertyByName(u"Fixed")->Writeable());
    EXPECT_EQ(gauge->PropertyByName(u"Spot")->FPropertyClassName, "TSpot");
}

TEST_F(HostRegistration, MethodsDescribeResultsArgumentsAndOverloads) {
    TatClass* gauge = defineGauge();

    TatMethod* add = gauge->MethodByName(u"Add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->ArgCount(), 2) << "one entry per name, the overload declared last";
    EXPECT_EQ(add->ArgDefs().Items(1).FName, "Y");
    EXPECT_EQ(add->ArgDefs().Items(1).FDataTypeName, "Integer");
    EXPECT_EQ(add->FResultDataType, tkInteger);

    TatMethod* swap = gauge->MethodByName(u"Swap");
    // FByRefArgMask holds one bit per argument position. Swap's two var arguments set bits 0 and
    // 1, giving 3. Halve sets only bit 1, giving 2, because its first argument has no modifier.
    EXPECT_EQ(swap->FByRefArgMask, 3u);
    EXPECT_EQ(swap->ArgDefs().Items(0).FModifier, moVar);
    EXPECT_EQ(swap->ArgDefs().Items(1).FModifier, moVar);
    TatMethod* halve = gauge->MethodByName(u"Halve");
    EXPECT_EQ(halve->FByRefArgMask, 2u) << "an out parameter is passed by reference too";
    EXPECT_EQ(halve->ArgDefs().Items(0).FModifier, moNone);

    TatMethod* origin = gauge->MethodByName(u"Origin");
    EXPECT_EQ(origin->FResultDataType, tkClass) << "records travel as wrapper objects";
    EXPECT_EQ(origin->FResultClassName, "TSpot");
    // The declared record name stays in FResultClassName, while the result class is the generic
    // record wrapper's description.
    EXPECT_EQ(origin->FResultClass, rtti::classOf<TGenericRecordWrapper>());

    TatMethod* create = gauge->MethodByName(u"Create");
    EXPECT_TRUE(create->FIsClassMethod);
    EXPECT_EQ(create->FResultDataType, tkClass);
    EXPECT_EQ(create->FResultClass, gaugeInfo);
    EXPECT_TRUE(gauge->MethodByName(u"Square")->FIsClassMethod);
    EXPECT_FALSE(add->FIsClassMethod);
    EXPECT_EQ(gauge->MethodByName(u"Greet")->FResultDataType, tkUString);
    EXPECT_EQ(gauge->MethodByName(u"Swap")->FResultDataType, tkNone);
    // The procedure's data pointer must be the scripter's procedure object, which ties method
    // calls back to that scripter.
    EXPECT_EQ(add->FProc.data, scripter.ProcedureObject());
}

TEST_F(HostRegistration, MemberRecordTypesAreRegisteredButFieldTypesAreNot) {
    defineGauge();
    // The lambda looks up TGauge again on each call instead of holding on to a pointer.
    auto gauge = [&] { return classes.ClassByName(u"TGauge"); };
    TatClass* spot = classes.ClassByName(u"TSpot");
    ASSERT_NE(spot, nullptr) << "the property Home brings its record type";
    EXPECT_EQ(spot->FRecordRef, rtti::typeOf<Spot>());
    // Spot's fields X and Y show up as integer properties of the record class.
    for (const char16_t* name : {u"X", u"Y"})
        EXPECT_EQ(spot->PropertyByName(name)->FDataType, tkInteger);
    EXPECT_NE(spot->MethodByName(u"Create"), nullptr);
    EXPECT_NE(spot->MethodByName(u"Free"), nullptr);
    // Besides Create and Free, the record class carries its own methods, such as Shift with one
    // argument.
    EXPECT_EQ(spot->MethodByName(u"Shift")->ArgCount(), 1);
    EXPECT_EQ(gauge()->PropertyByName(u"Last")->FPropertyClassName, "TReading");
    EXPECT_EQ(classes.ClassByName(u"TReading"), nullptr) << "a field does not bring its record type";
}

TEST_F(HostRegistration, RecordRegisteredTwiceIsRedefinedInPlace) {
    // The second registration must return the same TatClass and must not duplicate members, which
    // is checked by pointer equality and unchanged member counts.
    TatClass* first = DefineRecordByRTTI(classes, rtti::typeOf<Spot>());
    const int methods = first->Methods().Count();
    const int properties = first->Properties().Count();
    TatClass* second = DefineRecordByRTTI(classes, rtti::typeOf<Spot>());
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Methods().Count(), methods);
    EXPECT_EQ(second->Properties().Count(), properties);

    // DefineRecord registers the type under its name with two methods and no properties.
    TatClass* bare = DefineRecord(classes, rtti::typeOf<Reading>());
    EXPECT_EQ(bare->Name(), "TReading");
    EXPECT_EQ(bare->Methods().Count(), 2);
    EXPECT_EQ(bare->Properties().Count(), 0) << "fields come only with the full registration";
}

TEST_F(HostRegistration, RedefineOptions) {
    // Greet is removed and Flip's default argument count is changed first, so each later redefine
    // can be told apart by which of these edits survive.
    TatClass* gauge = defineGauge();
    gauge->RemoveMethod(gauge->MethodByName(u"Greet"));
    gauge->MethodByName(u"Flip")->FDefArgCount = 1;

    EXPECT_EQ(defineGauge(roNone), gauge);
    EXPECT_EQ(gauge->MethodByName(u"Greet"), nullptr) << "roNone changes nothing";

    defineGauge(roInclude);
    EXPECT_NE(gauge->MethodByName(u"Greet"), nullptr) << "roInclude adds what is missing";
    EXPECT_EQ(gauge->MethodByName(u"Flip")->FDefArgCount, 1) << "and keeps what exists";

    defineGauge(roOverwrite);
    EXPECT_EQ(gauge->MethodByName(u"Flip")->FDefArgCount, 0) << "roOverwrite rebuilds";
    // After a rebuild the class must keep the same ancestor and appear exactly once among that
    // ancestor's descendants.
    EXPECT_EQ(gauge->FAncestor, classes.ClassByName(u"TMeter"));
    const auto& siblings = gauge->FAncestor->FDescendants;
    EXPECT_EQ(std::count(siblings.begin(), siblings.end(), gauge), 1);
}

TEST_F(HostRegistration, AliasInheritsTheClassRegisteredUnderItsOwnName) {
    // Registering under an alias also registers the class under its own name, and the alias
    // becomes a descendant that shares the same description.
    TatClass* alias = DefineClassByRTTI(classes, gaugeInfo, QStringLiteral("TDial"));
    ASSERT_NE(alias, nullptr);
    TatClass* real = classes.ClassByName(u"TGauge");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(alias->FAncestor, real);
    EXPECT_NE(alias->MethodByName(u"Add"), nullptr);
    EXPECT_EQ(alias->FClassRef, gaugeInfo);
}

TEST_F(HostRegistration, PublishedRegistrationListsPublishedPropertiesOnly) {
    TatClass* gauge = AddClassByRTTI(classes, gaugeInfo);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->MethodByName(u"Add"), nullptr);
    EXPECT_EQ(gauge->PropertyByName(u"Level"), nullptr) << "public, not published";
    TatProperty* count = gauge->PropertyByName(u"Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->FPropInfo, gaugeInfo->findProperty(u"Count"));
    // Count's getter is RTTIGetterProc with the property itself as its data, so one function can
    // serve every property registered this way.
    EXPECT_EQ(count->FGetter.code, reinterpret_cast<TGenericProc::Code>(&RTTIGetterProc));
    EXPECT_EQ(count->FGetter.data, count);
    EXPECT_NE(gauge->PropertyByName(u"Name"), nullptr) << "inherited published properties are listed";
    EXPECT_EQ(gauge->PropertyByName(u"Peer")->FPropertyClass, gaugeInfo);
    // Sorted by name.
    QStringList names;
    // Only properties with property info take part in the order check, and names are compared
    // without regard to case.
    for (const auto& p : gauge->Properties())
        if (p->FPropInfo) names << p->Name();
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(AddClassByRTTI(classes, gaugeInfo), gauge) << "idempotent";
}

TEST_F(HostRegistration, OnDemandLoadingFollowsTheAutoLoadSwitch) {
    // Without autoLoad, CheckLoaded creates an empty class under the given name. With autoLoad it
    // registers the full class under its own name and ignores the name passed in.
    TatClass* loaded = classes.CheckLoaded(gaugeInfo, QStringLiteral("TIgnoredOnlyWithAutoLoad"));
    EXPECT_EQ(loaded->Name(), "TIgnoredOnlyWithAutoLoad");
    EXPECT_EQ(loaded->MethodByName(u"Add"), nullptr);

    hosttest::SampleScripter autoScripter;
    autoScripter.autoLoad = true;
    TatClass* full = autoScripter.classes.CheckLoaded(gaugeInfo, QStringLiteral("TSomethingElse"));
    EXPECT_EQ(full->Name(), "TGauge");
    EXPECT_NE(full->MethodByName(u"Add"), nullptr);

    TatClass* current = nullptr;
    // Once the class is loaded, TestCheckLoaded returns false and hands back the existing entry
    // through current.
    EXPECT_FALSE(autoScripter.classes.TestCheckLoaded(gaugeInfo, current));
    EXPECT_EQ(current, full);
}

TEST_F(HostRegistration, RecursiveRegistrationAddsEnumerationValuesAsConstants) {
    // Enumeration constants are added to the internal class, so that class has to exist before the
    // recursive registration.
    scripter.internalClass = classes.AddClass(QStringLiteral("TatInternalObject"));
    defineGauge(roNone, true);
    TatProperty* loud = scripter.internalClass->PropertyByName(u"toLoud");
    ASSERT_NE(loud, nullptr);
    // The constant stores its enumeration value as an integer, which is 2 for toLoud.
    EXPECT_EQ(loud->FValue.toInt32(), 2);
    EXPECT_EQ(scripter.internalClass->PropertyByName(u"True"), nullptr) << "Booleans add nothing";
}

TEST_F(HostRegistration, RecursiveRegistrationBringsTheClassesMembersUse) {
    defineGauge();
    // Without recursion, Dial's result class is taken from the description, but TKnob itself is
    // not registered. The recursive roInclude pass below then adds it.
    EXPECT_EQ(classes.ClassByName(u"TKnob"), nullptr);
    EXPECT_EQ(classes.ClassByName(u"TGauge")->MethodByName(u"Dial")->FResultClass,
              rtti::classOf<hosttest::Knob>());
    defineGauge(roInclude, true);
    EXPECT_NE(classes.ClassByName(u"TKnob"), nullptr);
}

TEST_F(HostRegistration, CustomPropertyAndFieldListsReplaceTheDeclaredOnes) {
    TDefineClassOptions options;
    options.FCustomProperties = true;
    // The custom list ends with a null entry and keeps only Count. Because FCustomFields is set
    // and no fields are given, Tag is expected to disappear as well.
    options.FProperties = {gaugeInfo->findProperty(u"Count"), nullptr};
    options.FCustomFields = true;
    TatClass* gauge = DefineClass(classes, gaugeInfo, options);
    EXPECT_NE(gauge->PropertyByName(u"Count"), nullptr);
    EXPECT_EQ(gauge->PropertyByName(u"Title"), nullptr);
    EXPECT_EQ(gauge->PropertyByName(u"Tag"), nullptr);
    EXPECT_NE(gauge->PropertyByName(u"Cells"), nullptr) << "indexed properties are always the declared ones";
}

TEST_F(HostRegistration, ScriptFormClassesGetNoCreate) {
    // With Meter set as the form class, Gauge is expected to end up with no Create method at all.
    scripter.formClass = meterInfo;
    TatClass* gauge = defineGauge();
    TatMethod* create = gauge->MethodByName(u"Create");
    // Only the copy of nothing: neither TMeter nor TGauge registers its own Create.
    EXPECT_EQ(create, nullptr);
}

} // namespace
} // namespace vorn
