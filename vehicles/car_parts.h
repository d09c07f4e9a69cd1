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

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "vehicles/car_limits.h"

namespace bm {

template <class... Parts>
class CarParts {
public:
    // From a record that holds every part (the car): a reference to each.
    template <class Whole>
    requires(std::is_base_of_v<std::remove_const_t<Parts>, std::remove_const_t<Whole>>&&...) &&
        (std::is_convertible_v<Whole&, Parts&> && ...) CarParts(Whole& whole)
        : parts_(static_cast<Parts&>(whole)...) {}
    // From the parts another step was handed, when they hold these.
    template <class... Others>
    requires(std::is_convertible_v<const CarParts<Others...>&, Parts&>&&...)
        CarParts(const CarParts<Others...>& other)
        : parts_(static_cast<Parts&>(other)...) {}
    // From each part on its own.
    explicit CarParts(Parts&... parts) : parts_(parts...) {}

    // Each part, changeable or read-only: const CarMotion& motion = car;
    template <class Part>
    requires((std::is_same_v<Part, Parts> || std::is_same_v<Part, const Parts>) || ...) operator Part&()
        const {
        if constexpr ((std::is_same_v<Part, Parts> || ...)) {
            return std::get<Part&>(parts_);
        } else {
            return std::get<std::remove_const_t<Part>&>(parts_);
        }
    }

private:
    std::tuple<Parts&...> parts_;
};

// A step's view of the same parts of every car of the race: made from the
// car array (vehicles/car.h) as the caller hands it, with the array's
// counts as they were then. cars[i] is the part of car i, or with several
// parts their CarParts.
template <class... Parts>
class CarPartsList {
public:
    template <class Array>
    requires requires(Array& a) {
        a.Cars[0];
        a.NumCars;
        a.PlayerCar;
        a.ViewCar;
    } &&(std::is_convertible_v<decltype(std::declval<Array&>().Cars[0])&, Parts&>&&...)
        CarPartsList(Array& cars)
        : NumCars(cars.NumCars), PlayerCar(cars.PlayerCar), ViewCar(cars.ViewCar) {
        for (size_t i = 0; i < parts_.size(); ++i)
            parts_[i] = {static_cast<Parts*>(&cars.Cars[i])...};
    }
    // From a list of more parts (or of the same parts changeable), the
    // parts this one reads.
    template <class... Others>
    requires(!std::is_same_v<CarPartsList<Others...>, CarPartsList>) &&
        (std::is_convertible_v<decltype(std::declval<const CarPartsList<Others...>&>()[0]), Parts&> && ...)
            CarPartsList(const CarPartsList<Others...>& other)
        : NumCars(other.NumCars),
    PlayerCar(other.PlayerCar), ViewCar(other.ViewCar) {
        for (size_t i = 0; i < parts_.size(); ++i) {
            const auto slot = static_cast<int32_t>(i);
            parts_[i] = {&static_cast<Parts&>(other[slot])...};
        }
    }

    // The car in a slot (0 ... kMaxCars - 1).
    decltype(auto) operator[](int32_t slot) const {
        const std::tuple<Parts*...>& parts = parts_[static_cast<size_t>(slot)];
        if constexpr (sizeof...(Parts) == 1) {
            return *std::get<0>(parts);
        } else {
            return std::apply([](Parts*... each) { return CarParts<Parts...>(*each...); }, parts);
        }
    }
    // NumCars within 0 ... kMaxCars.
    int32_t Count() const { return std::clamp(NumCars, 0, kMaxCars); }

    int32_t NumCars = 0;    // cars of the race: slots 0 ... NumCars - 1
    int32_t PlayerCar = 0;  // the player's car
    int32_t ViewCar = 0;    // the car whose view is being worked on

private:
    std::array<std::tuple<Parts*...>, kMaxCars> parts_{};
};

}  // namespace bm
