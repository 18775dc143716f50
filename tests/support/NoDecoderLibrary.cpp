// A loadable shared object that offers none of the decoder's entry points.
extern "C" int briefwart_not_a_decoder() { return 0; }
