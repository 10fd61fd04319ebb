/*
 * Declares the C++ types the host-class tests register and call: an enumeration with two set types
 * over it, the records Spot, Reading and Trip, a Meter base class with a Gauge subclass whose
 * members cover many parameter, return and property kinds, and a Knob built from an owner. Each
 * type's VORN_RTTI_DECLARE_* or VORN_RTTI_ENUM line here goes with a member list registered in the
 * matching source. SampleScripter implements the machine, registry-link and host-type interfaces
 * over one registry whose TatClasses and TatObjects it holds as members.
 */
#pragma once

// A sample host class hierarchy, a record and an enumeration described for
// scripts, and a scripter stand-in that owns a registry: what the host-class
// tests register and call.

#include "code_builder.h"
#include "engine/model/classes.h"
#include "engine/model/host_record_wrapper.h"
#include "engine/model/host_types.h"
#include "engine/model/variant_rtti.h"
#include "engine/runtime/machine_context.h"
#include "platform/rtti/builders.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

namespace vorn::hosttest {

// Backed by uint8_t, so the enumerators hold 0, 1 and 2, which ToneOf returns as integers.
enum class Tone : std::uint8_t { Soft, Mid, Loud };
// The script names are listed in enumerator order. The two SetOf aliases below differ only in bit
// storage width, 16 and 64 bits, and ToneBits widens the 16-bit bits to uint32.
VORN_RTTI_ENUM(Tone, "TTone", "toSoft", "toMid", "toLoud")
using Tones = rtti::SetOf<Tone, std::uint16_t>;
using WideTones = rtti::SetOf<Tone, std::uint64_t>;

struct Spot {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Sum() const { return X + Y; }
    // Adds the same amount to both coordinates: Spot{1, 2} shifted by 3 becomes {4, 5}, and its
    // Sum becomes 9.
    void Shift(std::int32_t by) {
        X += by;
        Y += by;
    }
};
VORN_RTTI_DECLARE_RECORD(Spot);

struct Reading {
    double Value = 0;
};
VORN_RTTI_DECLARE_RECORD(Reading);

// A record holding a record, a text, a list and a set.
struct Trip {
    Spot From;
    QString Label;
    QList<std::int32_t> Legs;
    Tones Kinds;
    // The nested record's X plus the number of legs, with the list size narrowed to int32: From.X
    // = 3 and Legs {5, 6} give 5.
    std::int32_t Span() const { return From.X + std::int32_t(Legs.size()); }
};
VORN_RTTI_DECLARE_RECORD(Trip);

// Declared ahead so Gauge::Dial can return a Knob pointer before Knob is defined.
class Knob;

class Meter {
public:
    // The virtual destructor makes Meter polymorphic, so deleting a Gauge through a Meter pointer
    // runs Gauge's destructor.
    virtual ~Meter() = default;
    QString name = QStringLiteral("meter");
    // Gauge declares its own Twice, which hides this one and returns 20 * x instead of 2 * x.
    // Twice(3) giving 6 or 60 therefore shows which class's registration a call reached.
    std::int32_t Twice(std::int32_t x) const { return 2 * x; }
    QString Describe() const { return QStringLiteral("a meter"); }
    // Of another parameter kind than the Gauge's own Label.
    QString Label(double x) const { return QStringLiteral("meter %1").arg(x); }
};
VORN_RTTI_DECLARE_CLASS(Meter);

class Gauge : public Meter {
public:
    Gauge() = default;
    // Registered as the script constructor Create(Start). It sets only count, so Create(5)
    // followed by Add(2) returns 7.
    explicit Gauge(std::int32_t start) : count(start) {}

    std::int32_t count = 0;
    std::int32_t tag = 0;
    QString title;
    bool enabled = false;
    Tone tone = Tone::Soft;
    Tones tones;
    WideTones wide;
    Gauge* peer = nullptr;
    double level = 0;
    Variant note;
    char16_t letter = u'A';
    Spot home;
    Spot spot;
    Reading last;
    Trip trip;
    // Holds the Cells property. Cell and SetCell mask the index into 0..3.
    std::int32_t cells[4] = {};

    // Both overloads return the updated count: with count 5, Add(2) gives 7, and then Add(1, 2)
    // gives 10.
    std::int32_t Add(std::int32_t x) { return count += x; }
    std::int32_t Add(std::int32_t x, std::int32_t y) { return count += x + y; }
    std::int32_t Twice(std::int32_t x) const { return 20 * x; }
    // Both parameters are references, so the script's variables must receive the swapped values.
    void Swap(std::int32_t& a, std::int32_t& b) { std::swap(a, b); }
    // Takes the value in and writes the result through the reference only: a value of 5 sets half
    // to 2.5.
    void Halve(double value, double& half) { half = value / 2; }
    // Builds a record from the object's state: count 3 gives {3, 6}.
    Spot Origin() const { return Spot{count, 2 * count}; }
    // Takes the record by value and returns X squared plus Y squared: {3, 4} gives 25.
    std::int32_t Norm(Spot s) const { return s.X * s.X + s.Y * s.Y; }
    QString Route(const Trip& t) const { return t.Label + QString::number(t.From.Y); }
    // Takes the record by reference and scales only X: {2, 5} becomes {20, 5}.
    void Stretch(Spot& s) { s.X *= 10; }
    QString Greet(const QString& who) const { return QStringLiteral("Hello, ") + who; }
    QString Label(const QString& text) const { return QStringLiteral("gauge ") + text; }
    Variant Echo(const Variant& v) const { return v; }
    bool Flip(bool b) const { return !b; }
    std::int32_t ToneOf(Tone t) const { return std::int32_t(t); }
    std::uint32_t ToneBits(Tones t) const { return t.bits; }
    std::uint64_t WideBits(WideTones t) const { return t.bits; }
    // A null object gives -1 instead of being dereferenced.
    std::int32_t PeerCount(Gauge* other) const { return other ? other->count : -1; }
    // A ClassRef with no class gives the text nil.
    QString ClassName(rtti::ClassRef c) const { return c.cls ? c.cls->name() : QStringLiteral("nil"); }
    // Static, so it can be called with no Gauge instance.
    static std::int32_t Square(std::int32_t x) { return x * x; }
    // Each argument as its parameter received it.
    static QString Mix(std::uint8_t b, std::int64_t big, double f, const QString& s) {
        // Each arg() fills the next placeholder in order, so the result lists b, big, f and s
        // separated by bars.
        return QStringLiteral("%1|%2|%3|%4").arg(b).arg(big).arg(f).arg(s);
    }
    // Fewer parameters, of each kind a direct call takes, in another order.
    static QString Blend(std::int64_t big, const QString& s, double f) {
        return QStringLiteral("%1|%2|%3").arg(big).arg(s).arg(f);
    }
    // The mask keeps any index inside the four cells: 5 reads cells[1], and -1 reads cells[3]
    // because -1 & 3 is 3.
    std::int32_t Cell(std::int32_t i) const { return cells[i & 3]; }
    void SetCell(std::int32_t i, std::int32_t v) { cells[i & 3] = v; }
    // Computed with no storage behind it: Fixed[2] gives 200. It is registered without a setter.
    std::int32_t Fixed(std::int32_t i) const { return i * 100; }
    // Registered in the private section, so it returns 42 only where private members can be
    // reached.
    std::int32_t Secret() const { return 42; }
    // Takes the list by value and adds it up: an empty list gives 0.
    std::int32_t Total(QList<std::int32_t> values) const {
        std::int32_t sum = 0;
        for (std::int32_t v : values)
            sum += v;
        return sum;
    }
    QList<QString> Words() const { return {QStringLiteral("a"), QStringLiteral("b")}; }
    // Always returns a null Knob.
    Knob* Dial() const { return nullptr; }
    // An object whose default property a call can index.
    Gauge* Partner() const { return peer; }
};
VORN_RTTI_DECLARE_CLASS(Gauge);

// A component: created with an owner.
class Knob {
public:
    // Keeps the owner pointer. Knob declares no destructor, so it never deletes the owner.
    explicit Knob(Meter* owner) : owner(owner) {}
    Meter* owner;
};
VORN_RTTI_DECLARE_CLASS(Knob);

// The scripter as the registry, the machine and the host-class support see it.
class SampleScripter : public VirtualMachineScripter, public TatScripterLink, public HostTypeScripter {
public:
    // Built on the scripter itself. Because it is declared before objects, it is constructed
    // before the TatObjects that receives its address.
    TatClasses classes{this};
    TatObjects objects{&classes};
    // The pool RecordWrappers hands out by reference, so every caller shares this one pool.
    RecordWrapperPool wrappers;
    // internalClass, formClass and autoLoad start empty or false, and a test sets them before
    // using the interfaces that return them.
    TatClass* internalClass = nullptr;
    const rtti::ClassInfo* formClass = nullptr;
    bool autoLoad = false;
    // Holds the machine script most recently passed to setCurrentMachineScript.
    VirtualMachineScript* current = nullptr;

    // VirtualMachineScripter
    TatClasses* machineClasses() const override { return const_cast<TatClasses*>(&classes); }
    // An index outside 0..Count()-1 gives null instead of reaching Items: with two objects, both
    // -1 and 2 return nullptr.
    void* defaultInstanceObject(int number) const override {
        return number >= 0 && number < objects.Count() ? objects.Items(number)->FInstance : nullptr;
    }
    // Always false.
    bool isAnyRunning() const override { return false; }
    VirtualMachineScript* currentMachineScript() const override { return current; }
    void setCurrentMachineScript(VirtualMachineScript* script) override { current = script; }

    // TatScripterLink
    QString LibraryNameUnderRegistration() const override { return QString(); }
    bool DeferObjectResolution() const override { return false; }
    TatObjects* DefaultInstances() override { return &objects; }
    // Returns the scripter's own address.
    const void* ProcedureObject() const override { return this; }

    // HostTypeScripter
    bool AutoLoadClassUsingRTTI() const override { return autoLoad; }
    const rtti::ClassInfo* ScriptFormClass() const override { return formClass; }
    TatClass* InternalInstanceClass() override { return internalClass; }
    RecordWrapperPool& RecordWrappers() override { return wrappers; }
};

} // namespace vorn::hosttest
