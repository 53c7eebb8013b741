// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace stayvane {

// Consumes one PipeWire video node at a fixed size and drops every frame unread: the
// producer sees a consumer that wants exactly that size, which is what makes mutter shape
// a virtual monitor after it. PipeWire's loop runs on the Qt event loop (its file
// descriptor under a socket notifier), so no extra thread exists and every callback comes
// on the main thread.
class PipeWireVideoDrain
{
public:
    struct Format
    {
        uint32_t width = 0;
        uint32_t height = 0;
        double refreshRate = 0; // the highest frame rate asked for; 0 leaves it to the producer
    };
    struct Handlers
    {
        std::function<void()> streaming;               // the node delivers frames, once
        std::function<void(const QString& why)> ended; // the stream or PipeWire went away, once
    };

    PipeWireVideoDrain(Format format, Handlers handlers);
    ~PipeWireVideoDrain();
    PipeWireVideoDrain(const PipeWireVideoDrain&) = delete;
    PipeWireVideoDrain& operator=(const PipeWireVideoDrain&) = delete;

    // Connects to the node; an empty string on success, else why not (nothing is connected
    // then and no handler runs).
    QString connectToNode(uint32_t nodeId);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace stayvane
