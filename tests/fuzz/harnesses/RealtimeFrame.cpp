// Frames a Realtime server (or anything at its address) may send over the socket.
#include "../support/FuzzSupport.h"
#include "social/PhoenixFrame.h"

using namespace vorpin;
using namespace vorpin::social;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto frame = parsePhoenixFrame(text);
    if (!frame)
        return 0;
    // What the client would send back in the same shape reads as the same frame.
    const auto again = parsePhoenixFrame(frame->toJson());
    fuzz::require(again.has_value(), "a written frame reads back");
    fuzz::require(again->topic == frame->topic && again->event == frame->event && again->payload == frame->payload &&
                      again->ref == frame->ref && again->joinRef == frame->joinRef,
                  "a written frame reads back unchanged");
    if (const auto reply = replyOf(*frame))
        fuzz::require(frame->event == QLatin1String("phx_reply") && !reply->status.isNull(),
                      "only replies are replies");
    return 0;
}
