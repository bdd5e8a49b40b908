/*
 * Measures a comment in bytes against the limit and, past it, builds the refusal from both
 * numbers; a comment exactly at the limit passes.
 */
#include "client/net/CommentLimit.h"

#include "client/net/ProtocolConstants.h"

namespace qst {

std::string CommentRefusal(std::string_view comment) {
    if (comment.size() <= kMaxCommentBytes) {
        return {};
    }
    return "The comment is too long: it takes " + std::to_string(comment.size()) +
           " bytes, and a comment can take at most " + std::to_string(kMaxCommentBytes) +
           " (a character outside ASCII takes 2 to 4 bytes). Please shorten it.";
}

}  // namespace qst
