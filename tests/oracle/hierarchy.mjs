// Every hierarchy node of a COPC file as the copc package reads it, all pages walked.
export async function allNodes(Copc, file, copc) {
  const nodes = {};
  const pages = [copc.info.rootHierarchyPage];
  while (pages.length) {
    const sub = await Copc.loadHierarchyPage(file, pages.pop());
    Object.assign(nodes, sub.nodes);
    pages.push(...Object.values(sub.pages));
  }
  return nodes;
}
