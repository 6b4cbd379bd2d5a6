// Before anything else of the program: under node, its files (.wasm, .data) are found beside this
// script whatever the working directory, and the .wasm is read from disk (node's fetch takes no
// file paths).
if (typeof process === "object" && typeof process.versions === "object" &&
    typeof process.versions.node === "string" && typeof window === "undefined") {
  var Module = typeof Module !== "undefined" ? Module : {};
  Module["locateFile"] = function(name) { return require("path").join(__dirname, name); };
  Module["wasmBinary"] = require("fs").readFileSync(
      require("path").join(__dirname, require("path").basename(__filename, ".js") + ".wasm"));
}
