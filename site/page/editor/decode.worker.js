// A Brotli decoder's Worker, of the compiler's Worker: it is given the
// decoder (brotli-dec-wasm's script and module), then pieces to decode.
import { fromBase64 } from "../core/base64.js";
import { runScript } from "../core/worker.js";

let decoder = null;
addEventListener("message", ({ data }) => {
  if (data.script) {
    runScript(data.script);
    decoder = self.brotliDecoder;
    decoder.initSync({ module: data.wasm });
    return;
  }
  try {
    const bytes = decoder.decompress(fromBase64(data.base64));
    postMessage({ job: data.job, bytes }, [bytes.buffer]);
  } catch (error) {
    postMessage({ job: data.job, error: String(error) });
  }
});
