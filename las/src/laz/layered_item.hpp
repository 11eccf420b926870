#pragma once
// One layered (version 3) LAZ item inside a chunk: its first record is stored
// raw, every later record is coded into the item's layers. `context` is the
// scanner channel hand-over between items of one record: 0 unless Point14
// switched channel on this record (or the channel of the chunk's first record).

#include <cstdint>
#include <vector>

namespace las::laz {

class LayeredItemEncoder {
 public:
  virtual ~LayeredItemEncoder() = default;
  // Resets every model for a new chunk whose first record holds `item`.
  virtual void init_first(const uint8_t* item, uint32_t& context) = 0;
  virtual void encode(const uint8_t* item, uint32_t& context) = 0;
  // Finishes the layers, then appends their sizes (u32 each) or their bytes.
  virtual void finish() = 0;
  virtual void append_sizes(std::vector<uint8_t>& out) const = 0;
  virtual void append_layers(std::vector<uint8_t>& out) const = 0;
};

class LayeredItemDecoder {
 public:
  virtual ~LayeredItemDecoder() = default;
  virtual size_t layer_count() const = 0;
  // Hands over the chunk's layers (sizes[i] bytes each, back to back from
  // data) and the chunk's first record; resets every model.
  virtual void init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                          const uint32_t* sizes) = 0;
  virtual void decode(uint8_t* item, uint32_t& context) = 0;
  // True once a layer ran dry or held impossible values.
  virtual bool failed() const = 0;
};

}  // namespace las::laz
