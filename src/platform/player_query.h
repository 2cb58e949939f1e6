#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hummingtide {

// One item of the player's reply, offering the three readings the reply mapping uses.
struct ReplyItem {
    std::optional<std::string> text;  // nothing when the item has no text form
    double number = 0.0;
    bool flag = false;

    std::optional<std::string> stringValue() const { return text; }
    double doubleValue() const { return number; }
    bool booleanValue() const { return flag; }
};

// The reply list; an element holding nothing is an item the reply does not carry.
using PlayerReply = std::vector<std::optional<ReplyItem>>;

// Runs the player query. Made once and reused for every reading. Every platform's query ends
// within a short time limit (MPRIS calls and each Apple event of the script are given 2 s), so
// quitting may wait for a reading in progress.
class PlayerQuery {
  public:
    virtual ~PlayerQuery() = default;

    // The reply, or nothing when the query failed to run or reported an error.
    virtual std::optional<PlayerReply> execute() = 0;
};

// Makes the query object; an empty pointer means it could not be made now.
using PlayerQueryFactory = std::function<std::unique_ptr<PlayerQuery>()>;

// The query of the platform this build runs on.
std::unique_ptr<PlayerQuery> makePlatformPlayerQuery();

}  // namespace hummingtide
