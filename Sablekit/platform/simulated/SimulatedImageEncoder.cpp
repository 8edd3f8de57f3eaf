// Faults first, then the real HEIC encoder.
#include "Sablekit/platform/simulated/SimulatedImageEncoder.h"

namespace Sablekit {

std::variant<std::vector<std::uint8_t>, ImageEncodingError> SimulatedImageEncoder::encodeHEIC(const PixelImage& image,
                                                                                              double quality) {
  // Counted and recorded before any fault is consulted.
  ++encodings_;
  lastQuality_ = quality;
  // Consumes one queued fault for this operation: fail maps to a setup failure, any other kind to
  // an encoding failure without a file.
  if (const std::optional<FaultKind> fault = faults_.take(SimulatedOperation::encodeHEIC)) {
    if (*fault == FaultKind::fail) {
      return ImageEncodingError{ImageEncodingError::Kind::setupFailed,
                                "The simulated image encoder could not be set up."};
    }
    return ImageEncodingError{ImageEncodingError::Kind::encodingFailed,
                              "The simulated image encoder produced no file."};
  }
  // Without a fault, the real encoder's result, data or error, passes through unchanged.
  return encoder_.encodeHEIC(image, quality);
}

}  // namespace Sablekit
