/*
 * Registers the sample types with the runtime type information, pairing each C++ type with a
 * script name and a builder chain that lists its fields, methods, constructors and properties,
 * with parameter names in braces. Members chained after a section() call take that visibility:
 * Meter's Name and Gauge's Count through Letter are published, and Gauge's Secret is private.
 * Gauge names Meter as its base. Gauge's Add is registered twice under one script name, once for
 * each arity, and rtti::overload with the exact function type picks each overload's address.
 */
#include "host_sample.h"

namespace vorn::hosttest {

// Records take their script name as a separate macro argument, while classes give it to
// ClassBuilder. Below, methodWithOut marks Halve's Half as a value written back to the caller.
// Cells is an indexed property with a getter, a setter and a trailing true flag, while Fixed has
// only a getter. Knob is made through ownerConstructor<Meter>(), which matches its constructor
// that takes a Meter pointer.
VORN_RTTI_RECORD(Spot, "TSpot",
                 rtti::RecordBuilder<Spot>()
                     .field<&Spot::X>("X")
                     .field<&Spot::Y>("Y")
                     .method<&Spot::Sum>("Sum")
                     .method<&Spot::Shift>("Shift", {"By"}))

VORN_RTTI_RECORD(Reading, "TReading", rtti::RecordBuilder<Reading>().field<&Reading::Value>("Value"))

VORN_RTTI_CLASS(Meter, rtti::ClassBuilder<Meter>("TMeter")
                           .constructor<>("Create")
                           .method<&Meter::Twice>("Twice", {"X"})
                           .method<&Meter::Describe>("Describe")
                           .section(rtti::Visibility::Published)
                           .property<&Meter::name, &Meter::name>("Name"))

VORN_RTTI_CLASS(Gauge,
                rtti::ClassBuilder<Gauge, Meter>("TGauge")
                    .constructor<std::int32_t>("Create", {"Start"})
                    .method<rtti::overload<std::int32_t(std::int32_t)>(&Gauge::Add)>("Add", {"X"})
                    .method<rtti::overload<std::int32_t(std::int32_t, std::int32_t)>(&Gauge::Add)>("Add",
                                                                                                   {"X", "Y"})
                    .method<&Gauge::Twice>("Twice", {"X"})
                    .method<&Gauge::Swap>("Swap", {"A", "B"})
                    .methodWithOut<&Gauge::Halve>("Halve", {"Value", "Half"})
                    .method<&Gauge::Origin>("Origin")
                    .method<&Gauge::Norm>("Norm", {"S"})
                    .method<&Gauge::Stretch>("Stretch", {"S"})
                    .method<&Gauge::Greet>("Greet", {"Who"})
                    .method<&Gauge::Echo>("Echo", {"V"})
                    .method<&Gauge::Flip>("Flip", {"B"})
                    .method<&Gauge::ToneOf>("ToneOf", {"T"})
                    .method<&Gauge::ToneBits>("ToneBits", {"T"})
                    .method<&Gauge::WideBits>("WideBits", {"T"})
                    .method<&Gauge::PeerCount>("PeerCount", {"Other"})
                    .method<&Gauge::ClassName>("ClassName", {"C"})
                    .method<&Gauge::Square>("Square", {"X"})
                    .method<&Gauge::Total>("Total", {"Values"})
                    .method<&Gauge::Words>("Words")
                    .method<&Gauge::Dial>("Dial")
                    .method<&Gauge::Mix>("Mix", {"B", "Big", "F", "S"})
                    .method<&Gauge::Blend>("Blend", {"Big", "S", "F"})
                    .indexedProperty<&Gauge::Cell, &Gauge::SetCell>("Cells", {"Index"}, true)
                    .indexedProperty<&Gauge::Fixed>("Fixed", {"Index"})
                    .property<&Gauge::home, &Gauge::home>("Home")
                    .property<&Gauge::level, &Gauge::level>("Level")
                    .field<&Gauge::tag>("Tag")
                    .field<&Gauge::spot>("Spot")
                    .field<&Gauge::last>("Last")
                    .section(rtti::Visibility::Published)
                    .property<&Gauge::count, &Gauge::count>("Count")
                    .property<&Gauge::title, &Gauge::title>("Title")
                    .property<&Gauge::enabled, &Gauge::enabled>("Enabled")
                    .property<&Gauge::tone, &Gauge::tone>("Tone")
                    .property<&Gauge::tones, &Gauge::tones>("Tones")
                    .property<&Gauge::wide, &Gauge::wide>("Wide")
                    .property<&Gauge::peer, &Gauge::peer>("Peer")
                    .property<&Gauge::note, &Gauge::note>("Note")
                    .property<&Gauge::letter, &Gauge::letter>("Letter")
                    .section(rtti::Visibility::Private)
                    .method<&Gauge::Secret>("Secret"))

VORN_RTTI_CLASS(Knob, rtti::ClassBuilder<Knob>("TKnob").ownerConstructor<Meter>())

} // namespace vorn::hosttest
