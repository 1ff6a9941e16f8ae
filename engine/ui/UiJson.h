/*
 * Gives the UI's value types their JSON conversions, so that nlohmann::json's get and assignment
 * work on them directly. The functions and macros sit in the types' own namespace, because the
 * library finds them by argument-dependent lookup. Padding is converted by hand since it has
 * several input shapes, enums go through name tables, and ParticleSettings is mapped field by
 * field under its member names, so renaming a member there changes the accepted key.
 */
#pragma once
// JSON forms of the UI's value types for template settings (colours come from the
// renderer's: "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)]); enums by their names.
#include <nlohmann/json.hpp>

#include "engine/core/MathJson.h"
#include "engine/render/Color.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderJson.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"

namespace engine {

// Writes the four-number array whichever shape was read, in the order left, right, top, bottom, so
// the output can be read back.
void to_json(nlohmann::json& j, const Padding& p);
// Throws std::invalid_argument for other shapes, including an array whose length is not four; an
// element that is not a number makes the library throw its own type error.
void from_json(const nlohmann::json& j, Padding& p);  // [l, r, t, b], one number, or an object

// In these tables the first pair is also the fallback: a string that matches no name is read as
// the first value without an error, so "filled" in lower case gives Simple. Writing a value that
// has no row likewise gives the first name. A new enumerator therefore needs its own row, and
// changing which row comes first changes what misspelt settings turn into.
NLOHMANN_JSON_SERIALIZE_ENUM(ImageType,
                             {{ImageType::Simple, "Simple"}, {ImageType::Filled, "Filled"}})
NLOHMANN_JSON_SERIALIZE_ENUM(FillMethod, {{FillMethod::Horizontal, "Horizontal"},
                                          {FillMethod::Vertical, "Vertical"}})
NLOHMANN_JSON_SERIALIZE_ENUM(TextAnchor, {{TextAnchor::UpperLeft, "UpperLeft"},
                                          {TextAnchor::UpperCenter, "UpperCenter"},
                                          {TextAnchor::UpperRight, "UpperRight"},
                                          {TextAnchor::MiddleLeft, "MiddleLeft"},
                                          {TextAnchor::MiddleCenter, "MiddleCenter"},
                                          {TextAnchor::MiddleRight, "MiddleRight"},
                                          {TextAnchor::LowerLeft, "LowerLeft"},
                                          {TextAnchor::LowerCenter, "LowerCenter"},
                                          {TextAnchor::LowerRight, "LowerRight"}})
NLOHMANN_JSON_SERIALIZE_ENUM(ChildAlignment, {{ChildAlignment::UpperLeft, "UpperLeft"},
                                              {ChildAlignment::UpperCenter, "UpperCenter"},
                                              {ChildAlignment::UpperRight, "UpperRight"},
                                              {ChildAlignment::MiddleLeft, "MiddleLeft"},
                                              {ChildAlignment::MiddleCenter, "MiddleCenter"},
                                              {ChildAlignment::MiddleRight, "MiddleRight"},
                                              {ChildAlignment::LowerLeft, "LowerLeft"},
                                              {ChildAlignment::LowerCenter, "LowerCenter"},
                                              {ChildAlignment::LowerRight, "LowerRight"}})
NLOHMANN_JSON_SERIALIZE_ENUM(ContentType, {{ContentType::Standard, "Standard"},
                                           {ContentType::IntegerNumber, "IntegerNumber"},
                                           {ContentType::DecimalNumber, "DecimalNumber"},
                                           {ContentType::Alphanumeric, "Alphanumeric"},
                                           {ContentType::Password, "Password"},
                                           {ContentType::Pin, "Pin"}})
NLOHMANN_JSON_SERIALIZE_ENUM(MovementType, {{MovementType::Unrestricted, "Unrestricted"},
                                            {MovementType::Elastic, "Elastic"},
                                            {MovementType::Clamped, "Clamped"}})
NLOHMANN_JSON_SERIALIZE_ENUM(FitMode, {{FitMode::Unconstrained, "Unconstrained"},
                                       {FitMode::MinSize, "MinSize"},
                                       {FitMode::PreferredSize, "PreferredSize"}})

// Missing keys keep their defaults.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ParticleSettings, count, lifetime, speedMin,
                                                speedMax, direction, spread, gravity, sizeStart,
                                                sizeEnd, startColor, endColor)

}  // namespace engine
