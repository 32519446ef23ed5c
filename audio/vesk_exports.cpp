// The exported C interface of the audio library. The entry points are filled
// in by the sound system; the library builds empty until then.
