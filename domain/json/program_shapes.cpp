/*
 * Deep-copies an area-item property validator, which its unique_ptr member keeps from being copied
 * by plain assignment.
 */
#include "domain/json/program_shapes.h"

namespace vorn::shapes {

std::unique_ptr<AreaItemPropertyValidator>
AreaItemPropertyValidator::Clone(const AreaItemPropertyValidator* source) {
    if (!source) return nullptr;
    auto copy = std::make_unique<AreaItemPropertyValidator>();
    copy->validateOnExisting = source->validateOnExisting;
    copy->validateOnRecommended = source->validateOnRecommended;
    // The clone gets its own copy-constructed expression, so it shares nothing with the source.
    if (source->validator) copy->validator = std::make_unique<Expression>(*source->validator);
    return copy;
}

} // namespace vorn::shapes
