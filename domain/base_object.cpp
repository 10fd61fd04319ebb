/*
 * Empty bodies for the entity base's virtual hooks: the update, save and load hooks do nothing,
 * and the getters return an empty string, an empty list or no record.
 */
#include "domain/base_object.h"

#include "domain/dynamic_visibilities.h"

namespace vorn {

void TBOBaseObject::UpdateAdapter(const QString&, bool) {}
void TBOBaseObject::OnSaving() {}
void TBOBaseObject::OnSaved() {}
void TBOBaseObject::OnLoaded() {}
QString TBOBaseObject::GetClassIdentifier() {
    return QString();
}
QStringList TBOBaseObject::GetSExpressions() {
    return {};
}
std::unique_ptr<JSONDynamicVisibilities> TBOBaseObject::GetDynamicVisibilities() {
    return nullptr;
}
void TBOBaseObject::SetDynamicVisibilities(const JSONDynamicVisibilities*) {}

} // namespace vorn
