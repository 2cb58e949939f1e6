#pragma once

#include "platform/linux/sdbus_compat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Reading D-Bus property dictionaries (a{sv}) straight from an sd-bus message, as Properties.GetAll
// answers and PropertiesChanged signals carry them.

namespace hummingtide {

// sd-bus refuses, with a negative errno, to read a value as a type it is not; the reader then
// throws this, and the whole message counts as unreadable.
struct UnreadableAnswer {};

inline int checked(int result) {
    if (result < 0) {
        throw UnreadableAnswer{};
    }
    return result;
}

// Reads the a{sv} dictionaries of a message and the values in them, front to back, taking only
// what is asked for. sdbus-c++ would copy every value of the answer into a message of its own
// first; most of them (the player's abilities, its volume, most of the metadata) are never looked
// at here.
class PropertyReader {
  public:
    explicit PropertyReader(sd_bus_message* message) : message_(message) {}

    // Calls `visit(key)` for each entry of the a{sv} dictionary here, with the reader at the
    // entry's value; a value that `visit` leaves unread is passed over. Returns the number of
    // entries. What is not an a{sv} dictionary is unreadable.
    template <typename Visit>
    std::size_t forEachEntry(Visit&& visit) {
        if (checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_ARRAY, "{sv}")) == 0) {
            throw UnreadableAnswer{};
        }
        std::size_t entries = 0;
        while (checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_DICT_ENTRY, "sv")) >
               0) {
            const char* key = nullptr;
            checked(sd_bus_message_read_basic(message_, SD_BUS_TYPE_STRING, &key));
            ++entries;
            visit(std::string_view(key));
            if (checked(sd_bus_message_at_end(message_, 0)) == 0) {
                checked(sd_bus_message_skip(message_, "v"));
            }
            checked(sd_bus_message_exit_container(message_));
        }
        checked(sd_bus_message_exit_container(message_));
        return entries;
    }

    // The a{sv} dictionary in the value here, entry by entry as forEachEntry() gives them; nothing
    // (and the value left unread) when the value is of another type.
    template <typename Visit>
    std::optional<std::size_t> dictionary(Visit&& visit) {
        if (valueType() != "a{sv}") {
            return std::nullopt;
        }
        checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_VARIANT, "a{sv}"));
        const std::size_t entries = forEachEntry(std::forward<Visit>(visit));
        checked(sd_bus_message_exit_container(message_));
        return entries;
    }

    // The text of a string or object-path value; other types have none.
    std::optional<std::string> text() {
        const std::string_view type = valueType();
        if (type != "s" && type != "o") {
            return std::nullopt;
        }
        return std::string(basic<const char*>(type[0]));
    }

    // MPRIS asks for a signed 64-bit integer, but players send whichever numeric type they like
    // (Spotify has sent Position as a 32-bit one), so every D-Bus integer type and a double are
    // taken.
    std::optional<double> number() {
        const std::string_view type = valueType();
        if (type.size() != 1) {
            return std::nullopt;
        }
        switch (type[0]) {
            case SD_BUS_TYPE_BYTE:
                return static_cast<double>(basic<std::uint8_t>(type[0]));
            case SD_BUS_TYPE_INT16:
                return static_cast<double>(basic<std::int16_t>(type[0]));
            case SD_BUS_TYPE_UINT16:
                return static_cast<double>(basic<std::uint16_t>(type[0]));
            case SD_BUS_TYPE_INT32:
                return static_cast<double>(basic<std::int32_t>(type[0]));
            case SD_BUS_TYPE_UINT32:
                return static_cast<double>(basic<std::uint32_t>(type[0]));
            case SD_BUS_TYPE_INT64:
                return static_cast<double>(basic<std::int64_t>(type[0]));
            case SD_BUS_TYPE_UINT64:
                return static_cast<double>(basic<std::uint64_t>(type[0]));
            case SD_BUS_TYPE_DOUBLE:
                return basic<double>(type[0]);
            default:
                return std::nullopt;
        }
    }

    // An array of strings joined with ", ", or a single text; empty for anything else.
    std::string joinedTexts() {
        if (valueType() != "as") {
            return text().value_or(std::string());
        }
        checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_VARIANT, "as"));
        checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_ARRAY, "s"));
        std::string joined;
        const char* item = nullptr;
        for (bool first = true;
             checked(sd_bus_message_read_basic(message_, SD_BUS_TYPE_STRING, &item)) > 0;
             first = false) {
            if (!first) {
                joined += ", ";
            }
            joined += item;
        }
        checked(sd_bus_message_exit_container(message_));
        checked(sd_bus_message_exit_container(message_));
        return joined;
    }

  private:
    // The signature of what the variant here holds.
    std::string_view valueType() {
        char type = 0;
        const char* contents = nullptr;
        checked(sd_bus_message_peek_type(message_, &type, &contents));
        if (type != SD_BUS_TYPE_VARIANT || contents == nullptr) {
            throw UnreadableAnswer{};
        }
        return contents;
    }

    template <typename Value>
    Value basic(char type) {
        const char contents[] = {type, '\0'};
        checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_VARIANT, contents));
        Value value{};
        checked(sd_bus_message_read_basic(message_, type, &value));
        checked(sd_bus_message_exit_container(message_));
        return value;
    }

    sd_bus_message* message_;
};

}  // namespace hummingtide
