// Applies the JSON Patch operations (RFC 6902) that the service's state patches hold: add,
// remove and replace. The document is not changed: the containers along each path are copied,
// so everything a patch leaves alone stays the same object.

export interface PatchOperation {
  op: string;
  path: string;
  value?: unknown;
}

export class PatchError extends Error {}

type Container = Record<string, unknown> | unknown[];

function tokens(path: string): string[] {
  if (path === '') return [];
  if (!path.startsWith('/')) throw new PatchError(`Caminho inválido: ${path}`);
  return path
    .slice(1)
    .split('/')
    .map((token) => token.replace(/~1/g, '/').replace(/~0/g, '~'));
}

function isContainer(value: unknown): value is Container {
  return typeof value === 'object' && value !== null;
}

function arrayIndex(list: unknown[], token: string, forAdd: boolean): number {
  if (forAdd && token === '-') return list.length;
  if (!/^(0|[1-9][0-9]*)$/.test(token)) throw new PatchError(`Índice inválido: ${token}`);
  const index = Number(token);
  if (index > list.length || (!forAdd && index === list.length)) throw new PatchError(`Índice fora da lista: ${token}`);
  return index;
}

export function applyPatch<T>(document: T, operations: PatchOperation[]): T {
  const fresh = new WeakSet<object>();
  const copy = (value: Container): Container => {
    if (fresh.has(value)) return value;
    const made = Array.isArray(value) ? [...value] : { ...value };
    fresh.add(made);
    return made;
  };
  let root: unknown = document;

  for (const operation of operations) {
    const path = tokens(operation.path);
    if (path.length === 0) {
      if (operation.op === 'remove') throw new PatchError('O documento inteiro não pode ser removido');
      root = operation.value;
      continue;
    }
    if (!isContainer(root)) throw new PatchError(`Caminho inexistente: ${operation.path}`);
    root = copy(root);
    let parent = root as Container;
    for (const token of path.slice(0, -1)) {
      const key = Array.isArray(parent) ? arrayIndex(parent, token, false) : token;
      const child = (parent as Record<string | number, unknown>)[key];
      if (!isContainer(child)) throw new PatchError(`Caminho inexistente: ${operation.path}`);
      const copied = copy(child);
      (parent as Record<string | number, unknown>)[key] = copied;
      parent = copied;
    }
    const last = path[path.length - 1];
    if (Array.isArray(parent)) {
      const index = arrayIndex(parent, last, operation.op === 'add');
      if (operation.op === 'add') parent.splice(index, 0, operation.value);
      else if (operation.op === 'remove') parent.splice(index, 1);
      else if (operation.op === 'replace') parent[index] = operation.value;
      else throw new PatchError(`Operação não suportada: ${operation.op}`);
    } else {
      const exists = Object.prototype.hasOwnProperty.call(parent, last);
      if (operation.op === 'add') parent[last] = operation.value;
      else if (operation.op === 'replace' && exists) parent[last] = operation.value;
      else if (operation.op === 'remove' && exists) delete parent[last];
      else if (operation.op === 'replace' || operation.op === 'remove')
        throw new PatchError(`Caminho inexistente: ${operation.path}`);
      else throw new PatchError(`Operação não suportada: ${operation.op}`);
    }
  }
  return root as T;
}
