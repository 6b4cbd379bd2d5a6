// Before anything else of the program: under node, its files (.wasm, .data) are found beside this
// script whatever the working directory, and the .wasm is read from disk (node's fetch takes no
// file paths).
if (typeof process === "object" && typeof process.versions === "object" &&
    typeof process.versions.node === "string" && typeof window === "undefined") {
  var Module = typeof Module !== "undefined" ? Module : {};
  Module["locateFile"] = function(name) { return require("path").join(__dirname, name); };
  Module["wasmBinary"] = require("fs").readFileSync(
      require("path").join(__dirname, require("path").basename(__filename, ".js") + ".wasm"));
  // Compiled before the program starts, not in the background: an asynchronous compile finishes
  // its work while the program already runs, and node's main thread then stood still for 0.1 to
  // 0.4 s waiting on it, in the middle of the bot's run.
  Module["instantiateWasm"] = function(imports, received) {
    var module = new WebAssembly.Module(Module["wasmBinary"]);
    var instance = new WebAssembly.Instance(module, imports);
    received(instance, module);
    return instance.exports;
  };
}
