// Reads a GIF with giflib and prints what swf2gif's test checks: "W x H, N frames,
// T hundredths" (T the sum of the frames' delays). Exit status 1 when giflib cannot
// read it.
#include <gif_lib.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gifcheck FILE.gif\n");
    return 2;
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(argv[1], &error);
  if (!gif) {
    std::fprintf(stderr, "gifcheck: %s\n", GifErrorString(error));
    return 1;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    std::fprintf(stderr, "gifcheck: %s\n", GifErrorString(gif->Error));
    DGifCloseFile(gif, &error);
    return 1;
  }
  long hundredths = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) hundredths += gcb.DelayTime;
  }
  std::printf("%d x %d, %d frames, %ld hundredths\n", gif->SWidth, gif->SHeight, gif->ImageCount, hundredths);
  DGifCloseFile(gif, &error);
  return 0;
}
