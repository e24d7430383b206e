// The page's one global, globalThis.site (docs/design.md): the parts' APIs
// (site.terminal, site.prediction, site.stepper, site.worksheet,
// site.editor, site.link), the data that the page's data scripts deposit
// (site.files: wasm, trace, toolchain, clangPieces), and the code loaded
// only when first needed (site.lazy: trace, compiler, codemirror,
// flowchart). Every bundle and data script adds to the same object.

/** @type {{terminal?: object, prediction?: object, stepper?: object, worksheet?: object,
 *   editor?: object, link?: object, files: Record<string, any>, lazy: Record<string, any>}} */
export const site = globalThis.site || {};
globalThis.site = site;
site.files ||= {};
site.lazy ||= {};
