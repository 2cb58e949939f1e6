#pragma once

#include "platform/player_query.h"

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace hummingtide::testing {

// A reply written out item by item, so that a failed comparison shows what differed. Texts are
// shown for items 1 to 4 and 8, numbers for 5 and 6, the flag for 7, as the reply mapping reads
// them.
inline std::vector<std::string> describe(const PlayerReply& reply) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        const std::optional<ReplyItem>& item = reply[i];
        std::ostringstream line;
        if (!item) {
            line << "missing";
        } else if (i < 4 || i == 7) {
            line << (item->stringValue() ? "text " + *item->stringValue() : "no text");
        } else if (i < 6) {
            line << "number " << std::setprecision(15) << item->doubleValue();
        } else {
            line << "flag " << (item->booleanValue() ? "true" : "false");
        }
        lines.push_back(line.str());
    }
    return lines;
}

}  // namespace hummingtide::testing
