#pragma once

class GBuffer;

// The process-wide string normaliser that platform encodings compose text with:
// normalises UTF-16 text in place to form C, or to form KC with inCompatibility.
using PMacStringNormalizerProc = void (*)(GBuffer& ioUTF16, bool inCompatibility);

// Each platform encoding installs the normaliser when it is made and removes it
// when it goes. The installs are counted, so the normaliser stays in place while
// any platform encoding lives.
void PMacInstallStringNormalizer();
void PMacRemoveStringNormalizer();

// The installed normaliser; null only when no platform encoding exists.
PMacStringNormalizerProc PMacGetStringNormalizer();
