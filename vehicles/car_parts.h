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
class CarParts;

// A record that holds every part (the car).
template <class Whole, class... Parts>
concept CarWholeOf = (std::is_base_of_v<std::remove_const_t<Parts>, std::remove_const_t<Whole>> && ...) &&
                     (std::is_convertible_v<Whole&, Parts&> && ...);

template <class T>
inline constexpr bool kIsCarParts = false;
template <class... Parts>
inline constexpr bool kIsCarParts<CarParts<Parts...>> = true;

// The parts another step was handed, when they hold every part.
template <class Source, class... Parts>
concept CarPartsOf = kIsCarParts<Source> &&(std::is_convertible_v<const Source&, Parts&>&&...);

// One of the parts, or one of them read-only.
template <class Part, class... Parts>
concept CarPartAmong = ((std::is_same_v<Part, Parts> || std::is_same_v<Part, const Parts>) || ...);

template <class... Parts>
class CarParts {
public:
    // From the car: a reference to each part.
    template <CarWholeOf<Parts...> Whole>
    CarParts(Whole& whole) : parts_(static_cast<Parts&>(whole)...) {}
    // From the parts another step was handed.
    template <CarPartsOf<Parts...> Source>
    CarParts(const Source& other) : parts_(static_cast<Parts&>(other)...) {}
    // From each part on its own.
    explicit CarParts(Parts&... parts) : parts_(parts...) {}

    // Each part, changeable or read-only: const CarMotion& motion = car;
    template <CarPartAmong<Parts...> Part>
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

// The car array (vehicles/car.h), or anything that holds cars with every
// part and the array's counts.
template <class Array, class... Parts>
concept CarArrayOf = std::is_same_v<decltype(std::declval<Array&>().NumCars), int32_t> &&
    (std::is_convertible_v<decltype(std::declval<Array&>().Cars[0])&, Parts&>&&...);

// A list of car parts (CarPartsList) that holds every part.
template <class List, class... Parts>
concept CarPartsListOf = std::is_same_v<decltype(std::declval<const List&>().NumCars()), const int32_t&> &&
    (std::is_convertible_v<decltype(std::declval<const List&>()[0]), Parts&>&&...);

// A step's view of the same parts of every car of the race: made from the
// car array as the caller hands it; its counts are the array's. cars[i] is
// the part of car i, or with several parts their CarParts.
template <class... Parts>
class CarPartsList {
public:
    template <CarArrayOf<Parts...> Array>
    CarPartsList(Array& cars)
        : numCars_(&cars.NumCars), playerCar_(&cars.PlayerCar), viewCar_(&cars.ViewCar) {
        for (size_t i = 0; i < parts_.size(); ++i)
            parts_[i] = {static_cast<Parts*>(&cars.Cars[i])...};
    }
    // From a list of more parts (or of the same parts changeable), the
    // parts this one reads.
    template <CarPartsListOf<Parts...> List>
    CarPartsList(const List& other)
        : numCars_(&other.NumCars()), playerCar_(&other.PlayerCar()), viewCar_(&other.ViewCar()) {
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
    // The array's counts: the cars of the race (slots 0 ... NumCars - 1),
    // the player's car and the car whose view is being worked on.
    const int32_t& NumCars() const { return *numCars_; }
    const int32_t& PlayerCar() const { return *playerCar_; }
    const int32_t& ViewCar() const { return *viewCar_; }
    // NumCars within 0 ... kMaxCars.
    int32_t Count() const { return std::clamp(*numCars_, 0, kMaxCars); }

private:
    const int32_t* numCars_;
    const int32_t* playerCar_;
    const int32_t* viewCar_;
    std::array<std::tuple<Parts*...>, kMaxCars> parts_{};
};

}  // namespace bm
