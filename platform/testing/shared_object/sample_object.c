/* A small shared object for the plug-in file checks: each build answers its
   own number, so a test sees which file the loader mapped. */
#ifndef SAMPLE_ANSWER
#define SAMPLE_ANSWER 1
#endif

__attribute__((visibility("default"))) int SampleAnswer(void) { return SAMPLE_ANSWER; }
