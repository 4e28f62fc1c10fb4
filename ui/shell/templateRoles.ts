/**
 * The roles of a template's paragraphs as the review service decides them: the template is submitted as
 * a thesis would be, and the result's structure names each role's paragraphs. The asset center reads a
 * template's rows by these roles, so the pack it proposes checks each paragraph as the review will see it.
 */
import { buildReviewConfig, initialChoices } from '../intake/newReviewModel';
import { rolesFromStructure, type ParagraphRoles } from '../intake/templateFormat';
import { pollReview, submitReview, type ReviewHttp } from '../review/client';
import { buildSubmission } from '../review/submission';

export function serviceParagraphRoles(http: ReviewHttp): ParagraphRoles {
  return async (doc) => {
    const submitted = await submitReview(buildSubmission(buildReviewConfig(initialChoices, doc)), http);
    if (!submitted.ok) return null;
    const final = await pollReview(submitted.value.id, () => undefined, http);
    if (!final.ok || final.value.status !== 'done') return null;
    return rolesFromStructure(final.value.result);
  };
}
