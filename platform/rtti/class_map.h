#pragma once

#include <QStringView>

namespace vorn::rtti {

class ClassInfo;

// The process-wide map of host classes by name: classes the host registers so they can be found by name, for
// example the class a member type names. Names compare ignoring ASCII case;
// registering a second class under a taken name keeps the first.
void registerClass(const ClassInfo* cls);
void unregisterClass(const ClassInfo* cls);
const ClassInfo* findClass(QStringView name);

} // namespace vorn::rtti
