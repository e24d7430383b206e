// The model of a guide's flowchart lives in page/core/chart.js, as the page
// reads a chart drawn from an edit's code with the same model.
export { chartLinks, placeOf } from "../page/core/chart.js";
