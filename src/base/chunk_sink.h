// Bytes handed on piece by piece, so that a large output never has to be held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Receives the next piece of an output; false refuses it, and the producer stops.
using ChunkSink = std::function<bool(const uint8_t* data, size_t size)>;

// Gives its whole output to the sink; true when all of it was made and taken.
using ChunkProducer = std::function<bool(const ChunkSink& sink)>;
