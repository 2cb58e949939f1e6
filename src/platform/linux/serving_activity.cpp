#include "platform/serving_activity.h"

namespace hummingtide {

std::unique_ptr<ServingActivity> beginServingActivity() {
    return std::make_unique<ServingActivity>();
}

}  // namespace hummingtide
