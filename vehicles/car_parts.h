#pragma once
// A step's view of the parts of one car it reads or changes, when it needs
// more than one component record: CarParts<const CarCore, const CarMotion>
// holds a reference to each. It is made from the car itself (or anything
// that holds every part), so a caller hands the car as before and the
// step's file includes only the parts' headers, not the whole car
// (vehicles/car.h).
//
//     float Reach(CarParts<const CarHandling, const CarMotion> car) {
//         const CarHandling& handling = car;
//         const CarMotion& motion = car;
//         return handling.Bounds[3] + motion.Speed;
//     }
//
// Thread rule: as the car it refers to.

#include <tuple>
#include <type_traits>

namespace bm {

template <class... Parts>
class CarParts {
public:
    // From a record that holds every part (the car): a reference to each.
    template <class Whole>
        requires(std::is_base_of_v<std::remove_const_t<Parts>, std::remove_const_t<Whole>> && ...) &&
                (std::is_convertible_v<Whole&, Parts&> && ...)
    CarParts(Whole& whole) : parts_(static_cast<Parts&>(whole)...) {}
    // From the parts another step was handed, when they hold these.
    template <class... Others>
        requires(std::is_convertible_v<const CarParts<Others...>&, Parts&> && ...)
    CarParts(const CarParts<Others...>& other) : parts_(static_cast<Parts&>(other)...) {}

    // Each part, changeable or read-only: const CarMotion& motion = car;
    template <class Part>
        requires((std::is_same_v<Part, Parts> || std::is_same_v<Part, const Parts>) || ...)
    operator Part&() const {
        if constexpr ((std::is_same_v<Part, Parts> || ...)) {
            return std::get<Part&>(parts_);
        } else {
            return std::get<std::remove_const_t<Part>&>(parts_);
        }
    }

private:
    std::tuple<Parts&...> parts_;
};

}  // namespace bm
