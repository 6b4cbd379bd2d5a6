// Before anything else of the program: under node, its files (.wasm, .data) are found beside this
// script whatever the working directory, and the .wasm is read from disk (node's fetch takes no
// file paths).
if (typeof process === "object" && typeof process.versions === "object" &&
    typeof process.versions.node === "string" && typeof window === "undefined") {
  var Module = typeof Module !== "undefined" ? Module : {};
  Module["locateFile"] = function(name) { return require("path").join(__dirname, name); };
  Module["wasmBinary"] = require("fs").readFileSync(
      require("path").join(__dirname, require("path").basename(__filename, ".js") + ".wasm"));
  // V8 compiles a function of the module the first time it is called, by default: a run then pays,
  // inside its frames, for compiling every function it meets for the first time (SQLite's parser
  // at the store's opening, the scene reader at each scene), a fifth to two fifths of the bot's
  // mission. Under node the whole module is compiled by the baseline compiler up front instead
  // (about 50 ms more before main, less in all); the hot functions are still optimised as they
  // get hot. Only this node runner sets it: a page cannot set V8's flags, and the browser keeps
  // its own compilation.
  require("v8").setFlagsFromString("--no-wasm-lazy-compilation");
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
