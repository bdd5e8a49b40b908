#pragma once

// The one rule every client applies to a comment before it goes into a request: it fits the
// request's comment field (kMaxCommentBytes of its text as sent) or it is refused whole with
// a text that says why. A comment is never cut, so nothing the user wrote is lost unseen.

#include <string>
#include <string_view>

namespace qst {

// Why the comment cannot go into a request, for the user; empty when it fits.
std::string CommentRefusal(std::string_view comment);

}  // namespace qst
