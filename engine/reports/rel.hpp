// The header of the Word reports addressed to the police authority (case
// data, signatory, addressee), kept in the project as `rel` and shared by
// every report that asks for it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/model.hpp"

namespace cv {

// One text field of the header: key, default, dialog label, placeholder.
struct RelField {
  std::string_view k, def, label, ph;
};
// The money-path report's fields, in dialog order.
extern const std::array<RelField, 11> REL_FIELDS;

// The stored record laid over the defaults as texts. A record that is not an
// object gives the defaults; a member that is a number or a boolean reads as
// its text, one that is null, a list or an object as its default.
TextMap readRel(const std::optional<std::string>& stored);
// The record to store: the stored one over the defaults (its other members
// kept), with `fields` written in, trimmed and as valid UTF-8, and the RIF
// report's `integral` as a boolean when given.
std::string relWith(const std::optional<std::string>& stored, const TextMap& fields,
                    std::optional<bool> integral = std::nullopt);

// The interval between hops above which the report warns, in days: `gap`
// when it is a positive finite number, else 90.
double relGap(std::string_view gap);

}  // namespace cv
