/*
 * Start detaches the vector action, sets done, and hands it to the engine's vector context, else
 * deletes it.
 */
#include "engine/tools/aid_path.h"

#include <memory>

#include "engine/tools/drafter.h"

namespace VQ {

void AidPath::Start(Pinsel* engine) {
    std::unique_ptr<FStroke::Aid> action(vectorAction);
    vectorAction = nullptr;
    done = 1;
    if (action && engine && engine->drafter) engine->drafter->RunAid(action.release());
}

}  // namespace VQ
