#pragma once

namespace vorn::orm {

// Root of every mapped class. It carries no data: the object manager keeps its
// bookkeeping (identity, loaded state) beside the object, and the class's
// descriptor is found through the object's dynamic type.
class Entity {
public:
    virtual ~Entity() = default;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

protected:
    Entity() = default;
};

} // namespace vorn::orm
